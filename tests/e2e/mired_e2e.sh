#!/usr/bin/env bash
# End-to-end tests of the real mired on a virtual X display of their own.
#   mired_e2e.sh CASE       CASE: one of the test_* functions below, without
#                           the prefix
# Environment: MIRED, X11_CLOSE, X11_DROP, SAMPLE_SAVE (a save to edit a copy of).
# E2E_KEEP=1 keeps the test's folder (and a picture of the screen) when it
# fails.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

: "${MIRED:?}" "${X11_CLOSE:?}" "${X11_DROP:?}" "${SAMPLE_SAVE:?}"

COUNTRY_TABLE=13372
COUNTRY_SIZE=64
WARLORD_TABLE=2150
WARLORD_SIZE=44

# A save of our own to edit, in a folder of the test's own.
make_save() {
  SAVE=$WORK/saves/savedat.tvk
  cp "$SAMPLE_SAVE" "$SAVE"
  cp "$SAMPLE_SAVE" "$WORK/original.tvk"
}

# expect_changes FILE OFFSET:BYTE...: FILE differs from the original in
# exactly these bytes (decimal offsets, hexadecimal bytes).
expect_changes() {
  local file=$1
  shift
  local expected="" change
  for change in "$@"; do
    expected+="$((${change%%:*} + 1)) $(printf '%o' "0x${change#*:}")"$'\n'
  done
  local actual
  actual=$(cmp -l "$WORK/original.tvk" "$file" | awk '{ print $1, $3 }' || true)
  expect_equal "bytes changed in $(basename "$file")" "${expected%$'\n'}" "$actual"
  expect_equal "length of $(basename "$file")" "$(stat -c %s "$WORK/original.tvk")" "$(stat -c %s "$file")"
}

expect_geometry() {
  expect_equal "$1" "$2" "$(window_geometry "$3")"
}

# savedat.BAK beside the save holds the save as it was before the write.
expect_backup() {
  cmp -s "$WORK/original.tvk" "$WORK/saves/savedat.BAK" || fail "the backup is not the file as it was"
}

# Country data from start to end: choose, open the save through the real
# dialog, pick a country, type a value, write, go back, end with Yes. The save
# holds the new value and nothing else changed, the backup holds the old
# file, and a second start shows every window where it was left.
test_country_edit_and_reopen() {
  e2e_init
  e2e_start_display
  make_save

  mired_start first
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  xdotool windowmove "$start" 101 57
  xdotool windowsize "$start" 260 250
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  expect_equal "country editor's width" 371 "$(window_geometry "$editor" | cut -d' ' -f3)"
  xdotool windowmove "$editor" 420 133
  change_gold "$start" "$editor"
  write_save "$start" "$editor"
  go_back "$editor"
  end_program "$start"

  # Gold of country 2: 1234 = D2 04, little-endian.
  local gold=$((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12))
  expect_changes "$SAVE" "$gold:d2" "$((gold + 1)):04"
  expect_backup
  expect_equal "stored start window" "101 57 260 250" "$(placement_of UNIT1)"
  expect_equal "stored country editor" "420 133 371 417" "$(placement_of UNIT2)"

  mired_start second
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  expect_geometry "start window at its second start" "101 57 260 250" "$start"
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  expect_geometry "country editor at its second opening" "420 133 371 417" "$editor"
  go_back "$editor"
  # The close box ends the program at once, with no question, and the
  # placement is stored all the same.
  xdotool windowmove "$start" 300 200
  "$X11_CLOSE" "$start"
  mired_wait_exit "$MIRED_PID"
  expect_equal "stored start window after the close box" "300 200 260 250" "$(placement_of UNIT1)"
}

# Warlord data: the same road through the warlord editor, with a look at
# the About box; at a second start the warlord editor and the About box open
# where they were left.
test_warlord_edit_and_reopen() {
  e2e_init
  e2e_start_display
  make_save

  mired_start first
  local start editor about
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
  expect_equal "warlord editor's width" 372 "$(window_geometry "$editor" | cut -d' ' -f3)"
  xdotool windowmove "$editor" 30 300
  xdotool windowsize "$editor" 400 430
  load_save "$start" "$editor"
  pick_record "$editor" "${WARLORD_LIST_ARROW[@]}" 5
  set_box "$editor" "${WARLORD_EDIT1[@]}" 77
  write_save "$start" "$editor"
  about=$(open_about "$start" "$editor")
  xdotool windowmove "$about" 640 480
  close_about "$about"
  go_back "$editor"
  end_program "$start"

  # Age of warlord 5: 77 = 4D.
  expect_changes "$SAVE" "$((WARLORD_TABLE + 5 * WARLORD_SIZE + 16)):4d"
  expect_backup
  expect_equal "stored warlord editor" "30 300 400 430" "$(placement_of UNIT3)"
  expect_equal "stored About box" "640 480 344 302" "$(placement_of Aboutman)"

  mired_start second
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
  expect_geometry "warlord editor at its second opening" "30 300 400 430" "$editor"
  about=$(open_about "$start" "$editor")
  expect_geometry "About box at its second opening" "640 480 344 302" "$about"
  close_about "$about"
  go_back "$editor"
  end_program "$start"
}

# A second copy while one runs: it shows its notice (a window titled with the
# application title, "Mired") and nothing else, and ends with 0; the first is
# untouched. Once the first copy is killed outright, a new one starts.
test_second_copy() {
  e2e_init
  e2e_start_display

  mired_start first
  local first=$MIRED_PID start before
  start=$(wait_window "$first" "$TITLE_MAIN")
  before=$(window_geometry "$start")

  mired_start second
  local second=$MIRED_PID notice
  notice=$(wait_window "$second" Mired)
  expect_equal "windows of the second copy" "$notice" "$(windows_of "$second")"
  keys "$notice" Return
  mired_wait_exit "$second"
  expect_equal "windows of the second copy after its notice" "" "$(windows_of "$second")"
  window_viewable "$start" || fail "the first copy's window went away"
  expect_geometry "the first copy's window" "$before" "$start"

  kill -KILL "$first"
  wait "$first" 2>/dev/null || true
  mired_start third
  wait_window "$MIRED_PID" "$TITLE_MAIN" >/dev/null
}

# "次の画面へ" with nothing chosen: the warning (captioned like the windows,
# so told apart as a new window), and no editor.
test_nothing_chosen() {
  e2e_init
  e2e_start_display

  mired_start only
  local start warning
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  click "$start" "${START_NEXT[@]}"
  warning=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start")
  local size
  size=$(window_geometry "$warning" | cut -d' ' -f3,4)
  [ "$size" != "371 417" ] || fail "an editor opened instead of the warning"
  keys "$warning" Return
  wait_gone "$warning"
  expect_equal "windows after the warning" "$start" "$(windows_of "$MIRED_PID")"
  end_program "$start"
}

# A guard that cannot be set up: the program says so and starts all the same.
test_guard_unavailable() {
  e2e_init
  e2e_start_display
  # Something that is not a file where the guard's file would go.
  mkdir "$WORK/run/AppMutex.mired"

  mired_start only
  local notice start
  notice=$(wait_window "$MIRED_PID" Mired)
  keys "$notice" Return
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  grep -q 'AppMutex.mired' "$WORK/mired.only.log" || fail "no word of the guard on standard error"
  end_program "$start"
}

# The questions a player meets, through the real boxes: 戻る with a change
# not written asks
# "変更を書き込みますか？" and はい (the default, Enter) writes before going
# back; a second write with nothing changed keeps the backup of the first.
# With E2E_WM=openbox it runs under a window manager.
test_unwritten_question() {
  e2e_init
  e2e_start_display
  [ "${E2E_WM:-}" != openbox ] || e2e_start_window_manager
  make_save

  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor"
  go_back_writing "$start" "$editor"
  local gold=$((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12))
  expect_changes "$SAVE" "$gold:d2" "$((gold + 1)):04"
  expect_backup

  # Written again with nothing changed: the backup still holds the file as
  # it was before the real change.
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  load_save "$start" "$editor"
  write_save "$start" "$editor"
  expect_backup
  go_back "$editor"
  end_program "$start"
}

WARLORD_EDIT3=(304 115) # 戦闘 (Combat)
STATUS_BAR=(60 407)

# expect_no_backup: no savedat.BAK beside the save.
expect_no_backup() {
  [ ! -e "$WORK/saves/savedat.BAK" ] || fail "a backup was made"
}

# answer_refused START EDITOR: the question about unwritten changes answered
# はい (Enter), then the range message of the refused value, dismissed; the
# editor stays.
answer_refused() {
  local start=$1 editor=$2 question refusal
  question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
  keys "$question" Return
  refusal=$(wait_window "$MIRED_PID" 入力確認 "$start" "$editor")
  keys "$refusal" Return
  wait_gone "$refusal"
  window_viewable "$editor" || fail "the editor went away"
}

# A save named at the start is ready in the start window: the editor chosen
# loads it (its version goes into the history). A save dropped onto the
# start window takes its place, and a second start with a save hands it to
# the running copy and ends at once with 0; the editor then loads that one
# (a name with no file: the load's message). Under openbox.
test_open_with_a_file() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save
  mired_start first "$SAVE"
  local first=$MIRED_PID start editor
  start=$(wait_window "$first" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  wait_until "the ready save to be loaded" history_has_version
  go_back "$editor"

  "$X11_DROP" "$start" 100 60 "$WORK/saves/ない.tvk" || fail "the drop onto the start window failed"
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  keys "$(wait_window_other "$first" "$start" "$editor")" Return
  go_back "$editor"

  mired_start second "$WORK/saves/ありません.tvk"
  mired_wait_exit "$MIRED_PID"
  MIRED_PID=$first
  editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
  local message
  message=$(wait_window_other "$first" "$start" "$editor")
  keys "$message" Return
  wait_gone "$message"
  go_back "$editor"
  cmp -s "$WORK/original.tvk" "$SAVE" || fail "the save changed"
  end_program "$start"
}

# A value beyond its range typed into a box, the focus left in it, under
# openbox: the close box, a drop of another save (another load) and a restore
# from the history each ask about the unwritten change, and their はい shows
# the range message and writes nothing; the editor stays, the other save is
# not loaded. Mended, the close box writes it.
test_refused_value() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save
  mkdir "$WORK/saves/other"
  cp "$SAMPLE_SAVE" "$WORK/saves/other/savedat.tvk"

  mired_start only
  local start editor drop
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
  load_save "$start" "$editor"
  pick_record "$editor" "${WARLORD_LIST_ARROW[@]}" 2
  set_box "$editor" "${WARLORD_EDIT3[@]}" 300

  "$X11_CLOSE" "$editor"
  answer_refused "$start" "$editor"

  "$X11_DROP" "$editor" 300 300 "$WORK/saves/other/savedat.tvk" &
  drop=$!
  answer_refused "$start" "$editor"
  wait "$drop" || fail "the drop did not end"

  xdotool mousemove --window "$editor" "${STATUS_BAR[@]}"
  xdotool click 3
  sleep 0.5
  xdotool key --delay 50 Down Return
  answer_refused "$start" "$editor"

  # ファイル読み込み takes the focus from the box: its exit check refuses the
  # value first (and sets "0"), and no dialog opens on that click.
  click "$editor" "${EDITOR_LOAD[@]}"
  local refusal
  refusal=$(wait_window "$MIRED_PID" 入力確認 "$start" "$editor")
  keys "$refusal" Return
  wait_gone "$refusal"
  sleep 0.5
  expect_equal "windows after the refusal" "$(printf '%s\n' "$start" "$editor" | sort -n)" \
    "$(windows_of "$MIRED_PID")"

  cmp -s "$WORK/original.tvk" "$SAVE" || fail "the save changed"
  cmp -s "$WORK/original.tvk" "$WORK/saves/other/savedat.tvk" || fail "the other save changed"
  expect_no_backup

  set_box "$editor" "${WARLORD_EDIT3[@]}" 50
  "$X11_CLOSE" "$editor"
  local question notice
  question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
  keys "$question" Return
  notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor" "$question")
  keys "$notice" Return
  wait_gone "$editor"
  # Combat of warlord 2: 50 = 32.
  expect_changes "$SAVE" "$((WARLORD_TABLE + 2 * WARLORD_SIZE + 19)):32"
  expect_backup
  end_program "$start"
}

# box_copy EDITOR X Y: what the box at (X, Y) gives the clipboard (all of
# its text selected and copied), "none" when it gives nothing.
box_copy() {
  # xclip stays to serve the text until another takes the clipboard: its
  # output must not hold the caller's pipe open.
  printf none | xclip -selection clipboard >/dev/null 2>&1
  click "$1" "$2" "$3"
  keys "$1" ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard
}

# After a load, another one included, no record is chosen: the boxes show no
# record's values and take no typing, so the close box asks nothing. A name
# typed into the list chooses its record.
test_boxes_follow_the_choice() {
  e2e_init
  e2e_start_display
  make_save

  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  load_save "$start" "$editor"
  pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2
  expect_equal "Gold of country 2" "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")" \
    "$(od -An -tu2 -j $((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12)) -N2 "$SAVE" | tr -d ' ')"
  load_save "$start" "$editor"
  expect_equal "Gold after another load" none "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")"
  type_text "$editor" 50
  expect_equal "Gold typed into" none "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")"
  "$X11_CLOSE" "$editor"
  wait_gone "$editor"
  cmp -s "$WORK/original.tvk" "$SAVE" || fail "the save changed"

  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  load_save "$start" "$editor"
  # Country 3 is named ABC.
  click "$editor" "$((COUNTRY_LIST_ARROW[0] - 60))" "${COUNTRY_LIST_ARROW[1]}"
  type_text "$editor" ABC
  set_box "$editor" "${COUNTRY_EDIT1[@]}" 1234
  write_save "$start" "$editor"
  go_back "$editor"
  end_program "$start"
  local gold=$((COUNTRY_TABLE + 3 * COUNTRY_SIZE + 12))
  expect_changes "$SAVE" "$gold:d2" "$((gold + 1)):04"
}

# A write that cannot happen (the save may not be written: read-only for a
# user, immutable for root) beside an older backup: the message comes, and
# both the save and the older backup stay as they were. Under openbox.
test_refused_write_keeps_backup() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save
  head -c 16384 /dev/urandom >"$WORK/older.BAK"
  cp "$WORK/older.BAK" "$WORK/saves/savedat.BAK"
  if [ "$(id -u)" = 0 ]; then
    chattr +i "$SAVE" 2>/dev/null || { echo "SKIP: chattr +i refused here"; exit 0; }
    # Taken off again however the test ends; e2e_cleanup sees the test's status.
    trap 'status=$?; set +e; chattr -i "$SAVE" 2>/dev/null; (exit $status); e2e_cleanup' EXIT
  else
    chmod 444 "$SAVE"
  fi

  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor"
  write_save "$start" "$editor"
  expect_write_refused
  # The change is still unwritten; the program is ended with the test.
}

# A write whose backup cannot be made (a folder holds the .BAK's name) goes
# on and its notice says so (expect_backup_not_made_told). Under openbox.
test_backup_not_made() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save
  mkdir "$WORK/saves/savedat.BAK"
  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor"
  expect_backup_not_made_told "$start" "$editor"
}

# Under openbox, which takes no hint against minimising: the About box is a
# dialog transient for its editor, and minimised it comes back at once with
# the windows it took along, so that no window stays disabled with nothing
# to click; so does an editor, which keeps the start window disabled.
test_modal_windows_come_back() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  mired_start only
  local start editor about
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  about=$(open_about "$start" "$editor")
  xprop -id "$about" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the About box is no dialog: $(xprop -id "$about" _NET_WM_WINDOW_TYPE)"
  expect_equal "the About box is transient for" "$(printf '0x%x' "$editor")" \
    "$(xprop -id "$about" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')"
  xdotool windowminimize "$about"
  sleep 1
  wait_until "the About box to come back" window_viewable "$about"
  wait_until "the editor to come back" window_viewable "$editor"
  close_about "$about"
  xdotool windowminimize "$editor"
  sleep 1
  wait_until "the editor to come back" window_viewable "$editor"
  wait_until "the start window to come back" window_viewable "$start"
  go_back "$editor"
  end_program "$start"
}

# mired --help and --version print and end with 0, without a display.
test_flags() {
  e2e_init
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$MIRED" --help) || fail "--help ended with $?"
  case $out in "Usage: mired "*) ;; *) fail "--help printed: $out" ;; esac
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$MIRED" --version) || fail "--version ended with $?"
  expect_equal "--version" "mired $MIRED_VERSION" "$out"
}

# Without a display, mired says that it needs one and ends with 1, whether
# none is named or the one named cannot be reached.
test_no_display() {
  e2e_init
  local out status want
  want=$'mired: no display could be reached to show the windows on.\nStart mired in a desktop session; mired-cli needs no display.'
  for display in "" ":97"; do
    status=0
    out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$MIRED" 2>&1 >/dev/null) ||
      status=$?
    expect_equal "status without display '$display'" 1 "$status"
    expect_equal "message without display '$display'" "$want" "$(grep '^mired\|^Start' <<<"$out")"
  done
}

# Under a reparenting window manager (openbox) every window reopens with the
# outer bounds it was closed with: three runs of the program, each opening the
# start window, both editors and the About box; the bounds stored at a close
# are the bounds restored at the next opening, and they never drift.
test_placement_under_window_manager() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  local run start editor about key shown
  declare -A first=()
  for run in 1 2 3; do
    mired_start "run$run"
    start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
    shown=$(settled_outer_geometry "$start")
    [ "$run" = 1 ] || expect_equal "start window restored at run $run" "$(placement_of UNIT1)" "$shown"
    first[UNIT1]=${first[UNIT1]:-$shown}
    expect_equal "start window at run $run" "${first[UNIT1]}" "$shown"

    for key in UNIT2 UNIT3; do
      if [ "$key" = UNIT2 ]; then
        editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
      else
        editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
      fi
      shown=$(settled_outer_geometry "$editor")
      [ "$run" = 1 ] || expect_equal "$key restored at run $run" "$(placement_of "$key")" "$shown"
      first[$key]=${first[$key]:-$shown}
      expect_equal "$key at run $run" "${first[$key]}" "$shown"
      if [ "$key" = UNIT3 ]; then
        about=$(open_about "$start" "$editor")
        shown=$(settled_outer_geometry "$about")
        [ "$run" = 1 ] || expect_equal "About box restored at run $run" "$(placement_of Aboutman)" "$shown"
        first[Aboutman]=${first[Aboutman]:-$shown}
        expect_equal "About box at run $run" "${first[Aboutman]}" "$shown"
        close_about "$about"
        expect_equal "About box stored at run $run" "$shown" "$(placement_of Aboutman)"
      fi
      go_back "$editor"
      expect_equal "$key stored at run $run" "${first[$key]}" "$(placement_of "$key")"
    done
    "$X11_CLOSE" "$start"
    mired_wait_exit "$MIRED_PID"
    expect_equal "start window stored at run $run" "${first[UNIT1]}" "$(placement_of UNIT1)"
  done
}

# The whole road by keyboard, as the design's platform allows it: Return
# chooses the focused item of the start window and presses the focused
# button; after the load the name list has the focus, so Down picks a
# record at once. Under openbox.
test_keyboard_only() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save

  mired_start only
  local start editor dialog notice question
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  # The first item has the focus at the start; Return chooses it.
  keys "$start" Return Tab Return
  editor=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start")
  expect_equal "the editor opened by Return" 371 "$(window_geometry "$editor" | cut -d' ' -f3)"
  # ファイル読み込み is the first control that takes the focus.
  keys "$editor" Return
  dialog=$(wait_window_other "$MIRED_PID" "$start" "$editor")
  type_text "$dialog" "$SAVE"
  keys "$dialog" Return
  wait_gone "$dialog"
  wait_until "the load to keep its version" history_has_version
  # The list, then past the six buttons to 金, back to ファイル書き込み.
  keys "$editor" Down Down Tab Tab Tab Tab Tab Tab Tab
  type_text "$editor" 1234
  keys "$editor" shift+Tab shift+Tab shift+Tab shift+Tab Return
  notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor")
  keys "$notice" Return
  wait_gone "$notice"
  keys "$editor" Tab Tab Tab Return
  wait_gone "$editor"
  keys "$start" Tab Return
  question=$(wait_window "$MIRED_PID" 終了 "$start")
  keys "$question" Return
  mired_wait_exit "$MIRED_PID"

  # Gold of country 1: 1234 = D2 04.
  local gold=$((COUNTRY_TABLE + 1 * COUNTRY_SIZE + 12))
  expect_changes "$SAVE" "$gold:d2" "$((gold + 1)):04"
}

# At a 2× scale on a 1366 × 768 screen under openbox the editor (designed
# 834 pixels tall there) opens within the screen, and one stored on a
# screen since removed comes back onto this one.
test_double_scale_fits_the_screen() {
  e2e_init
  E2E_SCREEN=1366x768x24 e2e_start_display
  e2e_start_window_manager
  mkdir -p "$WORK/config/QEV"
  {
    echo '[SOFTWARE]'
    printf '%s\n' 'QEV\MIRED_E\UNIT3\Top=100' 'QEV\MIRED_E\UNIT3\Left=3000' \
      'QEV\MIRED_E\UNIT3\Width=380' 'QEV\MIRED_E\UNIT3\Height=444'
  } >"$WORK/config/QEV/MIRED_E.ini"
  export QT_SCALE_FACTOR=2

  mired_start only
  local start editor x y w h kind
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  for kind in country warlord; do
    if [ "$kind" = country ]; then
      click "$start" $((RADIO_COUNTRY[0] * 2)) $((RADIO_COUNTRY[1] * 2))
    else
      click "$start" $((RADIO_WARLORD[0] * 2)) $((RADIO_WARLORD[1] * 2))
    fi
    click "$start" $((START_NEXT[0] * 2)) $((START_NEXT[1] * 2))
    editor=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start")
    read -r x y w h < <(settled_outer_geometry "$editor")
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1366 ] && [ $((y + h)) -le 768 ] ||
      fail "the $kind editor at $x $y, $w × $h is not within the 1366 × 768 screen"
    "$X11_CLOSE" "$editor"
    wait_gone "$editor"
  done
  "$X11_CLOSE" "$start"
  mired_wait_exit "$MIRED_PID"
}

# The game writes the save while the editor is open, under openbox: in place
# and by a replacement, each read again with nothing unwritten (the record
# shown stays, with the game's value) and kept in the history; with a value
# typed and not written, the question comes, its default keeps the typed
# value, the game's version is in the history, and the write asks before it
# replaces the game's version.
# expect_typed_kept: after the question, the box still holds what was typed.
expect_typed_kept() {
  expect_equal "Gold typed" 777 "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")"
}

test_follow_the_game() {
  e2e_init
  e2e_start_display
  e2e_start_window_manager
  make_save

  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  load_save "$start" "$editor"
  pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2

  game_writes "$SAVE" 1234
  cp "$SAVE" "$WORK/in-place.tvk"
  wait_until "the write in place to be kept" history_holds "$WORK/in-place.tvk"
  expect_equal "Gold after the write in place" 1234 "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")"

  game_replaces 2345
  cp "$SAVE" "$WORK/replaced.tvk"
  wait_until "the replacement to be kept" history_holds "$WORK/replaced.tvk"
  expect_equal "Gold after the replacement" 2345 "$(box_copy "$editor" "${COUNTRY_EDIT1[@]}")"

  game_writes_over_typed "$start" "$editor" expect_typed_kept
  # The editor's own write is no change by another program: nothing asks.
  sleep 1
  go_back "$editor"
  end_program "$start"
}

# A signal (SIGTERM, SIGINT, SIGHUP) while the question about the game's
# write is open, an edit unwritten: Mired ends as the system asked, without
# a write nobody confirmed. The game's file stays as the game wrote it, no
# temporary is left beside it or in the history, and the next start takes
# the guard and the hand-off's name again.
test_signal_mid_question() {
  e2e_init
  e2e_start_display
  make_save
  local signal start editor question code
  for signal in TERM INT HUP; do
    cp "$WORK/original.tvk" "$SAVE"
    mired_start "$signal"
    start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
    editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
    load_save "$start" "$editor"
    pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2
    set_box "$editor" "${COUNTRY_EDIT1[@]}" 777
    game_replaces 3456
    cp "$SAVE" "$WORK/theirs.tvk"
    question=$(wait_window "$MIRED_PID" "$TITLE_MAIN" "$start" "$editor")
    kill -s "$signal" "$MIRED_PID"
    wait_until "SIG$signal to end the program" process_ended "$MIRED_PID"
    code=0
    wait "$MIRED_PID" || code=$?
    expect_equal "the exit status after SIG$signal" "$((128 + $(kill -l "$signal")))" "$code"
    cmp -s "$WORK/theirs.tvk" "$SAVE" || fail "SIG$signal: the game's write was changed"
    expect_equal "the save's folder after SIG$signal" savedat.tvk "$(ls -A "$WORK/saves")"
    local left
    left=$(find "$WORK/data" -name '.~*' -print)
    expect_equal "what SIG$signal left in the history" "" "$left"
  done
  # The guard went with the process, and the socket's stale name is taken
  # over: a second start hands its file to the new copy.
  mired_start again
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  local first=$MIRED_PID
  mired_start handed "$SAVE"
  mired_wait_exit "$MIRED_PID"
  MIRED_PID=$first
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  go_back "$editor"
  end_program "$start"
}

case=${1:?usage: mired_e2e.sh CASE}
declare -F "test_$case" >/dev/null || { echo "no such case: $case" >&2; exit 2; }
"test_$case"
echo "PASS: $case"
