# shellcheck shell=bash
# Driving the real mired on a virtual X display, as a person would: real X11
# input (xdotool), windows found by their titles (xprop) and measured with
# xwininfo; and the steps a person takes on Mired's windows. Sourced by the
# end-to-end tests and by scripts/screenshots.
#
# Needs MIRED (the executable) and X11_CLOSE (tests/e2e/x11_close.cpp) in the
# environment. Every wait is bounded by E2E_TIMEOUT seconds; everything
# started here is ended when the sourcing script exits.

# The points on the windows at the end are for the scripts that source this
# file.
# shellcheck disable=SC2034
set -euo pipefail

# A write waits on several flushes (history, backup, save, folder): on a disk
# that other work keeps busy those alone took more than 30 s, so a wait ends
# only when something is plainly stuck.
E2E_TIMEOUT=${E2E_TIMEOUT:-90}
export TITLE_MAIN="Tavrokan～Miredal～"
# With no window manager on the display, a window has no frame: its outer
# bounds are its client area. The start window's client is 217 × 209, an
# editor's 371 × 417 (country) or 372 × 417 (warlord).

E2E_PIDS=()
XVFB_PID=

e2e_cleanup() {
  local status=$?
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
    if [ "$status" -ne 0 ] && [ -n "${E2E_KEEP:-}" ]; then
      echo "kept: $WORK" >&2
    else
      rm -rf "$WORK"
    fi
  fi
}

# Makes the test's own folders: a fresh configuration folder (the placement
# store), a private runtime folder (the single-instance guard) and a home.
e2e_init() {
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/mired-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  mkdir -m 700 "$WORK/run"
  mkdir "$WORK/config" "$WORK/home" "$WORK/saves"
}

fail() {
  echo "FAIL: $*" >&2
  e2e_diagnose >&2 || true
  exit 1
}

# What the display and the program looked like when a test failed.
e2e_diagnose() {
  [ -n "${DISPLAY:-}" ] || return 0
  echo "--- windows on $DISPLAY:"
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "  $(window_line "$w")"
  done
  local log
  for log in "$WORK"/mired.*.log; do
    [ -s "$log" ] || continue
    echo "--- $log:"
    tail -n 20 "$log"
  done
  if [ -n "${E2E_KEEP:-}" ]; then
    import -window root "$WORK/failure.png" 2>/dev/null && echo "--- screen: $WORK/failure.png"
  fi
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds, at most
# E2E_TIMEOUT seconds.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

# Starts a virtual display of its own (Xvfb picks a free number), with an
# authorisation cookie so that nobody else on the machine can reach it;
# E2E_SCREEN gives another size than 1280x1024x24.
e2e_start_display() {
  local cookie fd
  cookie=$(mcookie)
  export XAUTHORITY=$WORK/Xauthority
  : >"$XAUTHORITY"
  # The server takes every cookie of its file; the client's entry for the
  # real display number is added once the number is known.
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  exec {fd}>"$WORK/display"
  # -noreset: by default the server starts over whenever its last client
  # leaves, and a client that comes in that moment (the program, just after
  # xdpyinfo below) cannot connect.
  Xvfb -displayfd "$fd" -screen 0 "${E2E_SCREEN:-1280x1024x24}" -nolisten tcp -noreset -auth "$XAUTHORITY" \
    >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec {fd}>&-
  wait_until "the virtual display to start" grep -q '^[0-9]' "$WORK/display"
  DISPLAY=:$(head -n 1 "$WORK/display")
  export DISPLAY
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  wait_until "the virtual display to answer" xdpyinfo
}

# Starts openbox on the test's display, a reparenting window manager as on
# every desktop, and waits until it manages the screen.
e2e_start_window_manager() {
  env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable \
    >"$WORK/openbox.log" 2>&1 &
  local pid=$!
  E2E_PIDS+=("$pid")
  wait_until "the window manager to start" window_manager_running "$pid"
}

window_manager_running() {
  if process_ended "$1"; then
    echo "the window manager ended:" >&2
    cat "$WORK/openbox.log" >&2
    exit 1
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# frame_extents WINDOW: "LEFT RIGHT TOP BOTTOM" of the window manager's frame
# (fails while the window is not framed yet).
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p' |
    grep .
}

# outer_geometry WINDOW: "LEFT TOP WIDTH HEIGHT" of the framed window, frame
# included, as the placement store keeps it.
outer_geometry() {
  local l r t b x y w h
  read -r l r t b < <(frame_extents "$1")
  read -r x y w h < <(window_geometry "$1")
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# settled_outer_geometry WINDOW: the outer bounds once framed and no longer
# changing.
settled_outer_geometry() {
  wait_until "window $1 to be framed" frame_extents "$1"
  local before now deadline=$((SECONDS + E2E_TIMEOUT))
  before=$(outer_geometry "$1")
  while :; do
    sleep 0.2
    now=$(outer_geometry "$1")
    [ "$now" = "$before" ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "window $1 keeps changing its bounds"
    before=$now
  done
  echo "$now"
}

# mired_start NAME [ARGS...]: starts a copy of the program in the test's own
# settings; its process id lands in MIRED_PID, its output in mired.NAME.log.
mired_start() {
  local name=$1
  shift
  # SIGINT as a desktop leaves it (a shell ignores it for a job in the
  # background).
  env --default-signal=INT -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/run" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb NO_AT_BRIDGE=1 \
    DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$MIRED" "$@" >"$WORK/mired.$name.log" 2>&1 &
  MIRED_PID=$!
  E2E_PIDS+=("$MIRED_PID")
}

# mired_wait_exit PID: waits for the process to end; fails unless its exit
# code is 0.
mired_wait_exit() {
  local pid=$1
  wait_until "process $pid to end" process_ended "$pid"
  local code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || fail "process $pid ended with exit code $code"
}

process_ended() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  case $state in Z*) return 0 ;; esac
  return 1
}

# The title of a window (its _NET_WM_NAME, UTF-8).
window_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null |
    sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

# window_geometry WINDOW: "LEFT TOP WIDTH HEIGHT" of a mapped window.
window_geometry() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $4 }
    /Absolute upper-left Y:/ { y = $4 }
    /^ *Width:/ { w = $2 }
    /^ *Height:/ { h = $2 }
    END { print x, y, w, h }'
}

window_line() {
  echo "$1 [$(window_geometry "$1")] \"$(window_title "$1")\" pid $(xdotool getwindowpid "$1" 2>/dev/null || echo '?')"
}

window_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# The mapped top-level windows of a process, one id a line, oldest first.
windows_of() {
  xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort -n || true
}

# find_window PID TITLE [EXCEPT...]: the first mapped window of PID titled
# TITLE that is none of EXCEPT; fails (status 1) when there is none.
find_window() {
  local pid=$1 title=$2
  shift 2
  local w other
  for w in $(windows_of "$pid"); do
    for other in "$@"; do
      [ "$w" = "$other" ] && continue 2
    done
    if [ "$(window_title "$w")" = "$title" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# wait_window PID TITLE [EXCEPT...]: waits for such a window and prints its id.
wait_window() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  local w
  until w=$(find_window "$@"); do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for a window \"$2\" of process $1"
    # A program that has ended shows no window any more: say so at once.
    ! process_ended "$1" || fail "process $1 ended before a window \"$2\" appeared"
    sleep 0.05
  done
  # A window that has just been mapped takes its input once the server says
  # it is viewable.
  wait_until "window $w to be viewable" window_viewable "$w"
  echo "$w"
}

# wait_window_other PID [EXCEPT...]: waits for any mapped window of PID that
# is none of EXCEPT (a dialog whose title is the toolkit's own).
wait_window_other() {
  local pid=$1
  shift
  local deadline=$((SECONDS + E2E_TIMEOUT))
  local w other
  while :; do
    for w in $(windows_of "$pid"); do
      for other in "$@"; do
        [ "$w" = "$other" ] && continue 2
      done
      echo "$w"
      return 0
    done
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for a new window of process $pid"
    sleep 0.05
  done
}

wait_gone() {
  wait_until "window $1 to close" window_gone "$1"
}

window_gone() { ! window_viewable "$1"; }

# click WINDOW X Y: a left click at (X, Y) of the window's client area.
click() {
  xdotool mousemove --window "$1" "$2" "$3"
  xdotool click 1
}

# focus WINDOW: gives the window the keyboard focus, as clicking its title
# bar would, and waits until it has it.
focus() {
  wait_until "window $1 to take the focus" xdotool windowfocus --sync "$1"
}

# keys WINDOW KEY...: key strokes into the window (xdotool key names).
keys() {
  local w=$1
  shift
  focus "$w"
  xdotool key --delay 30 "$@"
}

# type_text WINDOW TEXT: types TEXT into the window's focused control.
type_text() {
  focus "$1"
  xdotool type --delay 30 "$2"
}

# placement KEY NAME: a value of the placement store ("" when missing).
placement() {
  local file=$WORK/config/QEV/MIRED_E.ini
  [ -f "$file" ] || return 0
  PLACEMENT_KEY="QEV\\MIRED_E\\$1\\$2" awk -F= '$1 == ENVIRON["PLACEMENT_KEY"] { print $2 }' "$file"
}

# placement_of KEY: "LEFT TOP WIDTH HEIGHT" as stored under KEY.
placement_of() {
  echo "$(placement "$1" Left) $(placement "$1" Top) $(placement "$1" Width) $(placement "$1" Height)"
}

# expect_equal WHAT EXPECTED ACTUAL
expect_equal() {
  [ "$2" = "$3" ] || fail "$1: expected \"$2\", got \"$3\""
}

# --- The windows as a person uses them

# Points on the windows, in client coordinates (the designed layouts).
RADIO_COUNTRY=(60 41)   # "国データ"
RADIO_WARLORD=(60 81)   # "武将データ"
START_NEXT=(108 140)    # Button1 "次の画面へ"
START_END=(108 180)     # Button2 "終了"
EDITOR_LOAD=(108 212)   # Button1 "ファイル読み込み"
EDITOR_WRITE=(108 276)  # Button3 "ファイル書き込み"
EDITOR_HELP=(108 308)   # Button4 "Ｈｅｌｐ"
EDITOR_ABOUT=(108 340)  # Button5 "Ａｂｏｕｔ．．．"
EDITOR_BACK=(108 372)   # Button6 "戻る"
ABOUT_OK=(170 280)      # the About box's Button1 "OK"
COUNTRY_LIST_ARROW=(177 35)
COUNTRY_EDIT1=(304 35)  # 金 (Gold)
WARLORD_LIST_ARROW=(177 43)
WARLORD_EDIT1=(304 51)  # 年齢 (Age)

# open_editor START_WINDOW RADIO...: chooses the data kind and presses
# "次の画面へ"; prints the editor window.
open_editor() {
  local start=$1
  click "$start" "$2" "$3"
  click "$start" "${START_NEXT[@]}"
  wait_window "$MIRED_PID" "$TITLE_MAIN" "$start"
}

# load_save START EDITOR: "ファイル読み込み", then the path $SAVE typed into
# the open dialog and Enter.
load_save() {
  local start=$1 editor=$2 dialog
  click "$editor" "${EDITOR_LOAD[@]}"
  dialog=$(wait_window_other "$MIRED_PID" "$start" "$editor")
  type_text "$dialog" "$SAVE"
  keys "$dialog" Return
  wait_gone "$dialog"
  # The editor takes input again once it has the focus back.
  focus "$editor"
  # The load ends with the day's first version of the save in the history
  # (the test's own data folder): keys sent before it would reach the editor
  # instead of the list the next step opens.
  wait_until "the load to keep its version" history_has_version
}

# E2E_HISTORY_GLOB names the versions elsewhere (under Wine: the prefix's
# local application data).
history_has_version() {
  compgen -G "${E2E_HISTORY_GLOB:-$WORK/data/QEV/MIRED_E/history/*/*.tvk}" >/dev/null
}

# game_writes FILE VALUE: the Gold of country 2 in FILE set to VALUE, in place,
# as the game writes it (COUNTRY_TABLE and COUNTRY_SIZE the caller's).
game_writes() {
  local gold=$((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12))
  # shellcheck disable=SC2059
  printf "\\x$(printf %02x $(($2 & 255)))\\x$(printf %02x $(($2 >> 8)))" |
    dd of="$1" bs=1 seek="$gold" conv=notrunc status=none
}

# game_replaces VALUE: the game's write by a new file moved over the save.
game_replaces() {
  cp "$SAVE" "$WORK/saves/savedat.tvk.new"
  game_writes "$WORK/saves/savedat.tvk.new" "$1"
  mv "$WORK/saves/savedat.tvk.new" "$SAVE"
}

# history_holds FILE: a version in the history holds FILE's bytes (where
# E2E_HISTORY_GLOB says, as history_has_version).
history_holds() {
  local version
  while IFS= read -r version; do
    cmp -s "$version" "$1" && return 0
  done < <(compgen -G "${E2E_HISTORY_GLOB:-$WORK/data/QEV/MIRED_E/history/*/*.tvk}")
  return 1
}

# game_writes_over_typed START EDITOR: with 777 typed into the Gold of
# country 2 (chosen in EDITOR) and not written, the game replaces the save
# (Gold 3456): the question comes and its default (Enter) keeps what was
# typed, the game's version goes into the history and stays on disk
# ($WORK/theirs.tvk); then ファイル書き込み asks before it replaces the game's
# version, and はい writes 777.
game_writes_over_typed() {
  local start=$1 editor=$2 question notice
  set_box "$editor" "${COUNTRY_EDIT1[@]}" 777
  game_replaces 3456
  cp "$SAVE" "$WORK/theirs.tvk"
  question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
  keys "$question" Return
  wait_gone "$question"
  wait_until "the game's version to be kept" history_holds "$WORK/theirs.tvk"
  cmp -s "$WORK/theirs.tvk" "$SAVE" || fail "the game's write was replaced"
  "${3:-true}"

  click "$editor" "${EDITOR_WRITE[@]}"
  question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
  keys "$question" alt+y
  notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor" "$question")
  keys "$notice" Return
  wait_gone "$notice"
  expect_equal "Gold written" 777 \
    "$(od -An -tu2 -j $((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12)) -N2 "$SAVE" | tr -d ' ')"
  history_holds "$WORK/theirs.tvk" || fail "the game's version left the history"
}

# pick_record EDITOR ARROW_X ARROW_Y INDEX: picks the record at INDEX of an
# editor where none is picked yet, with the keyboard: a click into the list's
# text field (left of its arrow), then Down once to the first record and once
# more per record after it. Each step is a choice, as with the wheel.
pick_record() {
  local editor=$1 x=$2 y=$3 index=$4
  click "$editor" "$((x - 60))" "$y"
  local downs=(Down)
  local i
  for ((i = 0; i < index; i++)); do downs+=(Down); done
  keys "$editor" "${downs[@]}"
}

# set_box EDITOR X Y TEXT: replaces the text of the edit box at (X, Y).
set_box() {
  click "$1" "$2" "$3"
  keys "$1" ctrl+a
  type_text "$1" "$4"
}

# write_save START EDITOR: "ファイル書き込み" and the notice dismissed.
write_save() {
  local start=$1 editor=$2 notice again=$((SECONDS + 3))
  click "$editor" "${EDITOR_WRITE[@]}"
  # A click that reached the editor before the end of its load met a button
  # still disabled (a second load of the day adds no version for load_save to
  # wait for): clicked once more. A click while the notice is up goes
  # nowhere, as the notice is modal.
  until find_window "$MIRED_PID" Mired "$start" "$editor" >/dev/null; do
    if [ "$SECONDS" -ge "$again" ]; then
      click "$editor" "${EDITOR_WRITE[@]}"
      break
    fi
    sleep 0.05
  done
  notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor")
  keys "$notice" Return
  wait_gone "$notice"
}

# expect_backup_not_made_told START EDITOR: with a folder at the save's
# .BAK name and a change not yet written, ファイル書き込み goes on and its
# notice says more than the plain notice (its words are checked offscreen;
# X gives no box's text): taller than the notice of the next write, made
# once the folder is gone, whose backup is made.
expect_backup_not_made_told() {
  local start=$1 editor=$2 bak=$WORK/saves/savedat.BAK told plain
  told=$(write_notice_height "$start" "$editor")
  [ -d "$bak" ] || fail "the folder at the backup's name went"
  cmp -s "$WORK/original.tvk" "$SAVE" && fail "the save was not written"
  rmdir "$bak"
  set_box "$editor" "${COUNTRY_EDIT1[@]}" 1235
  plain=$(write_notice_height "$start" "$editor")
  [ -f "$bak" ] || fail "no backup was made once the folder had gone"
  [ "$told" -gt "$((plain + 30))" ] ||
    fail "the notice without a backup ($told high) says no more than the plain one ($plain)"
}

# write_notice_height START EDITOR: ファイル書き込み and its notice dismissed;
# prints the notice's height.
write_notice_height() {
  local notice height
  click "$2" "${EDITOR_WRITE[@]}"
  notice=$(wait_window "$MIRED_PID" Mired "$1" "$2")
  read -r _ _ _ height < <(window_geometry "$notice")
  keys "$notice" Return
  wait_gone "$notice"
  echo "$height"
}

# change_gold START EDITOR [LOADER]: the save loaded into the country editor
# EDITOR (by LOADER, load_save unless named), country 2 chosen and its Gold
# set to 1234, not yet written.
change_gold() {
  "${3:-load_save}" "$1" "$2"
  pick_record "$2" "${COUNTRY_LIST_ARROW[@]}" 2
  set_box "$2" "${COUNTRY_EDIT1[@]}" 1234
}

# expect_write_refused: after a write that could not happen, the save is
# $WORK/original.tvk, the backup is still the older one ($WORK/older.BAK),
# and nothing else is left in the save's folder.
expect_write_refused() {
  cmp -s "$WORK/original.tvk" "$SAVE" || fail "the refused save changed"
  cmp -s "$WORK/older.BAK" "$WORK/saves/savedat.BAK" || fail "a refused write replaced the older backup"
  expect_equal "files in the save folder" "savedat.BAK savedat.tvk" \
    "$(ls -A "$WORK/saves" | tr '\n' ' ' | sed 's/ $//')"
}

# open_about START EDITOR: "Ａｂｏｕｔ．．．"; prints the About box.
open_about() {
  click "$2" "${EDITOR_ABOUT[@]}"
  wait_window "$MIRED_PID" "About..." "$1" "$2"
}

# close_about ABOUT: the About box's "OK".
close_about() {
  click "$1" "${ABOUT_OK[@]}"
  wait_gone "$1"
}

# go_back EDITOR: "戻る", back to the start window.
go_back() {
  click "$1" "${EDITOR_BACK[@]}"
  wait_gone "$1"
}

# go_back_writing START EDITOR: "戻る" with a change not written, はい (the
# default, Enter) to "変更を書き込みますか？", and the write's notice
# answered: back to the start window.
go_back_writing() {
  local start=$1 editor=$2 question notice
  click "$editor" "${EDITOR_BACK[@]}"
  question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
  keys "$question" Return
  notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor" "$question")
  keys "$notice" Return
  wait_gone "$editor"
}

# end_program START: "終了", answered with Yes (the default button, Enter).
end_program() {
  local start=$1 question
  click "$start" "${START_END[@]}"
  question=$(wait_window "$MIRED_PID" 終了 "$start")
  keys "$question" Return
  mired_wait_exit "$MIRED_PID"
}
