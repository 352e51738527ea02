#!/usr/bin/env bash
# The scripts' one start (wine_start.sh): a start that Wine failed by chance
# is tried again, and nothing else is. First on a stand-in for wine64 that
# plays given outcomes, try after try, and counts the tries; then on the real
# Wine, whose real failures (a program that exits 1, a program that is not
# there) are each tried once and keep their status.
#   wine_start_test.sh   (WINE64, WINEPREFIX set)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$here/wine_start.sh"
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
real_wine=$WINE64
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-wine-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
present=$work/present.exe
: >"$present"
present_windows="Z:${present//\//\\}"

# The stand-in: try N plays the Nth word of PLAN (the last one for any try
# after), and each try adds a line to the count.
cat >"$work/wine64" <<'EOF'
#!/usr/bin/env bash
echo try >>"$FAKE_COUNT"
read -r -a plan <<<"${FAKE_PLAN//,/ }"
n=$(wc -l <"$FAKE_COUNT")
[ "$n" -le "${#plan[@]}" ] || n=${#plan[@]}
case ${plan[$((n - 1))]} in
  start-error)
    printf 'Application could not be started, or no application associated with the specified file.\r\nShellExecuteEx failed: Internal error.\r\n\r\n' >&2
    exit 1 ;;
  cmd-present)
    printf "Can't recognize '%s --help' as an internal or external command, or batch script.\r\n" "$FAKE_PRESENT" >&2
    exit 49 ;;
  cmd-missing)
    printf "Can't recognize '%s --help' as an internal or external command, or batch script.\r\n" "${FAKE_PRESENT%.exe}-gone.exe" >&2
    exit 49 ;;
  own-failure)
    echo "the program's own failure: Internal error." >&2
    printf 'ShellExecuteEx failed: Internal error.\r\n' >&2
    exit 2 ;;
  exit-1)
    echo "out 1"
    echo "no such country" >&2
    exit 1 ;;
  ok)
    read -r line || line=
    echo "out $line"
    echo "err 1" >&2
    echo "out 2"
    exit 0 ;;
esac
EOF
chmod +x "$work/wine64"
export FAKE_COUNT=$work/count FAKE_PRESENT=$present_windows

# NAME|PLAN|STATUS|TRIES|STDOUT|STDERR ("\n" a line end in the last two; the
# program's stdin is "in").
rows=(
  "a start failed by chance, then the program ran|start-error,ok|0|2|out in\nout 2|err 1"
  "cmd could not start a program that is there|cmd-present,ok|0|2|out in\nout 2|err 1"
  "a start that keeps failing gives up at six tries|start-error|1|6||Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error."
  "cmd finds no such program|cmd-missing,ok|49|1||Can't recognize '${present_windows%.exe}-gone.exe --help' as an internal or external command, or batch script."
  "the program exits 1|exit-1,ok|1|1|out 1|no such country"
  "the program's own status with Wine's words in its text|own-failure,ok|2|1||the program's own failure: Internal error.\nShellExecuteEx failed: Internal error."
)
for row in "${rows[@]}"; do
  IFS='|' read -r name plan status tries out err <<<"$row"
  out=${out//\\n/$'\n'} err=${err//\\n/$'\n'}
  : >"$FAKE_COUNT"
  actual=0
  FAKE_PLAN=$plan WINE64=$work/wine64 wine_run program.exe <<<"in" >"$work/out" 2>"$work/err" || actual=$?
  [ "$actual" -eq "$status" ] || fail "$name: status $actual, not $status"
  [ "$(wc -l <"$FAKE_COUNT")" -eq "$tries" ] || fail "$name: $(wc -l <"$FAKE_COUNT") tries, not $tries"
  [ "$(cat "$work/out")" = "$out" ] || fail "$name: stdout \"$(cat "$work/out")\""
  [ "$(tr -d '\r' <"$work/err")" = "$err" ] || fail "$name: stderr \"$(cat "$work/err")\""
done

# Both streams to one place: the program's order, once, after a retry too.
: >"$FAKE_COUNT"
both=$(FAKE_PLAN=start-error,ok WINE64=$work/wine64 wine_run program.exe <<<"in" 2>&1)
[ "$both" = $'out in\nerr 1\nout 2' ] || fail "both streams to one place: \"$both\""
# A closed stdout stays closed, a closed stderr too (then the start is not
# read, and runs once).
: >"$FAKE_COUNT"
err=$(FAKE_PLAN=ok WINE64=$work/wine64 wine_run program.exe <<<"in" 2>&1 >&-) || true
[[ $err == *"Bad file descriptor"* ]] || fail "stdout closed: \"$err\""
: >"$FAKE_COUNT"
status=0
FAKE_PLAN=start-error,ok WINE64=$work/wine64 wine_run program.exe <<<"in" >/dev/null 2>&- || status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <"$FAKE_COUNT")" -ne 1 ]; then
  fail "stderr closed: status $status, $(wc -l <"$FAKE_COUNT") tries"
fi

# A program that writes first (cmake/wine-run's): a failure before its
# first line is tried again, a failure after it stands.
for row in "ended before its first line|start-error,ok|0|2|out in\nout 2" \
  "its own failure after its first line|exit-1,ok|1|1|out 1"; do
  IFS='|' read -r name plan status tries out <<<"$row"
  out=${out//\\n/$'\n'}
  : >"$FAKE_COUNT"
  actual=0
  FAKE_PLAN=$plan WINE64=$work/wine64 WINE_RUN_FIRST_LINE=1 wine_run program.exe <<<"in" \
    >"$work/out" 2>/dev/null || actual=$?
  [ "$actual" -eq "$status" ] || fail "first line, $name: status $actual, not $status"
  [ "$(wc -l <"$FAKE_COUNT")" -eq "$tries" ] || fail "first line, $name: $(wc -l <"$FAKE_COUNT") tries"
  [ "$(cat "$work/out")" = "$out" ] || fail "first line, $name: stdout \"$(cat "$work/out")\""
done

# The real Wine, counted by a wrapper: each real failure is tried once.
cat >"$work/counted" <<EOF
#!/usr/bin/env bash
echo try >>"\$FAKE_COUNT"
exec "$real_wine" "\$@"
EOF
chmod +x "$work/counted"
# NAME|STATUS|ARGS (words split on blanks)
real=(
  "cmd /c exit 1, a program that exits 1|1|cmd /c exit 1"
  "start of a program that is not there|1|cmd /c start /wait Z:\\no\\such\\program.exe"
  "cmd running a program that is not there|49|cmd /c Z:\\no\\such\\program.exe"
  "a program that runs|0|cmd /c exit 0"
)
for row in "${real[@]}"; do
  IFS='|' read -r name status command <<<"$row"
  read -r -a args <<<"$command"
  : >"$FAKE_COUNT"
  actual=0
  WINE64=$work/counted wine_run "${args[@]}" </dev/null >/dev/null 2>"$work/err" || actual=$?
  [ "$actual" -eq "$status" ] || fail "$name: status $actual, not $status: $(cat "$work/err")"
  [ "$(wc -l <"$FAKE_COUNT")" -eq 1 ] || fail "$name: tried $(wc -l <"$FAKE_COUNT") times"
done
echo "wine_run: tries again only what Wine failed to start"
