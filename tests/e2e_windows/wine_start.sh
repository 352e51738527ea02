# shellcheck shell=bash
# The one start of a Windows program in the scripts of the Windows tests, as
# StartTestProcess (tests/support/start_process_win.h) is in the C++ ones:
#
#   [WINE_RUN_TIMEOUT=SECONDS] wine_run PROGRAM [ARGS...]
#
# runs PROGRAM (a Windows program, or one of Wine's: cmd, reg, winepath,
# wineboot) under "$WINE64" with the caller's streams and ends with its exit
# status (each try ended after SECONDS with timeout(1)'s 124 when given).
# Sourced; needs WINE64 (and WINEPREFIX as the caller wants it).
#
# Wine, starting many programs at once on few cores, now and then fails a
# start with ERROR_INTERNAL_ERROR (1359) that a later try does not. That is an
# error of CreateProcess, of a Windows program starting another: a program
# that wine64 starts from Linux is no CreateProcess (wine64 becomes the
# program), but where a Windows program stands between, the error reaches
# the script as that program's report:
#   - start.exe (for "cmd /c start", and for a file that is no program) ends
#     with 1 and "ShellExecuteEx failed: Internal error.";
#   - cmd tells every failed start alike, with 9009 (49 as a Linux status)
#     and "Can't recognize '<command line>' as an internal or external
#     command, or batch script.": a program that is there (a Z: path whose
#     file exists) did not start for another cause than its absence.
# A program started from Linux can fail to start too: Wine ends it at once,
# with a failure, before the program has done anything. Only a program that
# always writes first can tell that apart from its own failure: with
# WINE_RUN_FIRST_LINE=1 (every GoogleTest program, which cmake/wine-run
# starts for ctest, writes its first line at once) a failure before the
# first line of stdout is Wine's; stdout then goes through tee(1), stderr
# straight to the caller.
# Such a start is tried again, up to six times in all with growing pauses
# (0.1 s to 1.6 s), each retry noted on the script's own stderr. Any other
# outcome stands at once, a program's own failure above all: its status and
# its output are the caller's.
#
# Wine's report comes on stderr, which is therefore taken into a file while
# the program runs and given to the caller's stderr when it has ended; where
# the caller sends both streams to one place (2>&1), both go into that file
# together, in the order written, and then to stdout. With stderr closed
# there is no report to read and the program runs once, as asked.
# A program started in the background for its windows (mired.exe by
# tests/e2e/lib.sh's mired_start, the installer's pages) is no wine_run: the
# test needs the Wine process's own id, whose windows it looks for.

# The script's stderr as it was when this file was sourced, for the notes of
# a retry (a caller's redirection of wine_run must not take them).
exec {WINE_RUN_NOTES}>&2

# wine_start_failed STATUS STDERR-FILE: whether STDERR-FILE holds Wine's
# report of a start that failed by chance, for a program that ended with
# STATUS.
wine_start_failed() {
  local status=$1 err=$2 line command program
  [ "$status" -ne 0 ] || return 1
  if [ "$status" -eq 1 ] && grep -q -F 'ShellExecuteEx failed: Internal error.' "$err"; then
    return 0
  fi
  [ "$status" -eq 49 ] || return 1
  line=$(grep -m 1 -a "^Can't recognize '" "$err" | tr -d '\r') || return 1
  command=${line#Can\'t recognize \'}
  command=${command% as an internal or external command, or batch script.}
  command=${command%\'}
  program=${command%% *}
  case $program in
    [Zz]:\\*) program=${program:2} ;;
    *) return 1 ;;
  esac
  program=${program//\\//}
  [ -f "$program" ]
}

wine_run() {
  local tries=0 pause=0.1 status err merged='' run=("${WINE64:?}")
  [ -z "${WINE_RUN_TIMEOUT:-}" ] || run=(timeout "$WINE_RUN_TIMEOUT" "${WINE64:?}")
  if [ -n "${WINE_RUN_FIRST_LINE:-}" ]; then
    wine_run_first_line "$@"
    return
  fi
  # Closed stderr: nothing to read Wine's report from.
  if [ ! -e /dev/fd/2 ]; then
    "${run[@]}" "$@" {WINE_RUN_NOTES}>&-
    return
  fi
  [ /dev/fd/1 -ef /dev/fd/2 ] && merged=1
  err=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  while :; do
    tries=$((tries + 1))
    status=0
    if [ -n "$merged" ]; then
      "${run[@]}" "$@" >"$err" 2>&1 {WINE_RUN_NOTES}>&- || status=$?
    else
      "${run[@]}" "$@" 2>"$err" {WINE_RUN_NOTES}>&- || status=$?
    fi
    if [ "$tries" -lt 6 ] && wine_start_failed "$status" "$err"; then
      wine_run_note "$tries" "$status" "$(tr -d '\r' <"$err" | tr '\n' ' ')" "$@"
      sleep "$pause"
      pause=$(awk -v p="$pause" 'BEGIN { print p * 2 }')
      continue
    fi
    break
  done
  if [ -n "$merged" ]; then cat "$err"; else cat "$err" >&2; fi
  rm -f "$err"
  return "$status"
}

# wine_run_note TRY STATUS WHAT PROGRAM [ARGS...]
wine_run_note() {
  local try=$1 status=$2 what=$3
  shift 3
  echo "wine_run: Wine could not start $* (try $try, status $status: $what); trying again" >&"$WINE_RUN_NOTES"
}

wine_run_first_line() {
  local tries=0 pause=0.1 status out
  out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
  while :; do
    tries=$((tries + 1))
    "${run[@]}" "$@" {WINE_RUN_NOTES}>&- | tee "$out"
    status=${PIPESTATUS[0]}
    if [ "$tries" -lt 6 ] && [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
      wine_run_note "$tries" "$status" "ended before its first line" "$@"
      sleep "$pause"
      pause=$(awk -v p="$pause" 'BEGIN { print p * 2 }')
      continue
    fi
    break
  done
  rm -f "$out"
  return "$status"
}
