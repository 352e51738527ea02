#!/usr/bin/env bash
# The real mired.exe under Wine on a virtual X display of its own, driven as
# a person drives it with the steps of the Linux end-to-end tests.
#   mired_wine_e2e.sh CASE     CASE: one of the test_* functions below,
#                              without the prefix
# Environment: WINE64, MIRED_EXE, SAMPLE_SAVE, WINEPREFIX (the test prefix),
# XDND_DROP (tests/e2e/x11_drop.cpp built for the host).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/../e2e/lib.sh"
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$here/wine_start.sh"

: "${WINE64:?}" "${MIRED_EXE:?}" "${SAMPLE_SAVE:?}" "${WINEPREFIX:?}"
export MIRED=$here/wine_mired.sh WINE64 MIRED_EXE WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# Wine starts slowly the first time a prefix meets a display.
E2E_TIMEOUT=90

COUNTRY_TABLE=13372
COUNTRY_SIZE=64
PLACEMENTS='HKCU\Software\QEV\MIRED_E'

# placement_of KEY: "LEFT TOP WIDTH HEIGHT" as stored under KEY, from the
# registry (in place of the Linux settings file).
placement_of() {
  local name type value
  declare -A stored=()
  while read -r name type value; do
    [ "$type" = REG_DWORD ] && stored[$name]=$((value))
  done < <(wine_run reg query "$PLACEMENTS\\$1" 2>/dev/null | tr -d '\r')
  echo "${stored[Left]:-} ${stored[Top]:-} ${stored[Width]:-} ${stored[Height]:-}"
}

# A save of the test's own, and a fresh history and placements: the
# versions of an earlier run's save of this name go first, and with no
# placement every window opens as designed.
wine_init() {
  e2e_init
  e2e_start_display
  SAVE=$WORK/saves/savedat.tvk
  cp "$SAMPLE_SAVE" "$SAVE"
  cp "$SAMPLE_SAVE" "$WORK/original.tvk"
  local history=("$WINEPREFIX"/drive_c/users/*/AppData/Local/QEV/MIRED_E/history)
  HISTORY=${history[0]}
  rm -rf "$HISTORY"/saves_savedat-*
  export E2E_HISTORY_GLOB="$HISTORY/saves_savedat-*/*.tvk"
  wine_run reg delete 'HKCU\Software\QEV' /f >/dev/null 2>&1 || true
}

# load_windows_save START EDITOR: the save opened through the dialog, typed
# with its Windows name as a user would type it.
load_windows_save() {
  local unix_save=$SAVE
  SAVE="Z:${unix_save//\//\\}"
  load_save "$1" "$2"
  SAVE=$unix_save
}

# expect_gold_1234: Gold of country 2 is 1234 (D2 04, little-endian), nothing
# else changed, and the backup holds the save as it was.
expect_gold_1234() {
  local gold=$((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12))
  local expected="$((gold + 1)) $(printf '%o' 0xd2)"$'\n'"$((gold + 2)) $(printf '%o' 0x04)"
  local actual
  actual=$(cmp -l "$WORK/original.tvk" "$SAVE" | awk '{ print $1, $3 }' || true)
  expect_equal "bytes changed in the save" "$expected" "$actual"
  expect_equal "length of the save" "$(stat -c %s "$WORK/original.tvk")" "$(stat -c %s "$SAVE")"
  cmp -s "$WORK/original.tvk" "$WORK/saves/savedat.BAK" || fail "the backup is not the file as it was"
}

# Start, country data, open the save through the file dialog, change a
# value, write, back, end with Yes; the placements went to the user's part
# of the registry.
test_country_edit() {
  wine_init
  mired_start first
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor" load_windows_save
  write_save "$start" "$editor"
  go_back "$editor"
  end_program "$start"
  expect_gold_1234
  [ "$(placement_of UNIT2 | wc -w)" = 4 ] || fail "no placement of the country editor under HKEY_CURRENT_USER"
}

# Under openbox, three runs: each window opens where it was closed, with
# the same outer bounds, and what is stored never drifts. At the first run
# the start window and the country editor are moved away from the middle,
# where a window without a placement opens.
test_placement_under_window_manager() {
  wine_init
  e2e_start_window_manager
  local run start editor about key shown
  declare -A first=() stored=()
  for run in 1 2 3; do
    mired_start "run$run"
    start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
    [ "$run" != 1 ] || xdotool windowmove "$start" 101 57
    shown=$(settled_outer_geometry "$start")
    first[UNIT1]=${first[UNIT1]:-$shown}
    expect_equal "start window at run $run" "${first[UNIT1]}" "$shown"
    for key in UNIT2 UNIT3; do
      if [ "$key" = UNIT2 ]; then
        editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
        [ "$run" != 1 ] || xdotool windowmove "$editor" 420 133
      else
        editor=$(open_editor "$start" "${RADIO_WARLORD[@]}")
      fi
      shown=$(settled_outer_geometry "$editor")
      first[$key]=${first[$key]:-$shown}
      expect_equal "$key at run $run" "${first[$key]}" "$shown"
      if [ "$key" = UNIT3 ]; then
        about=$(open_about "$start" "$editor")
        shown=$(settled_outer_geometry "$about")
        first[Aboutman]=${first[Aboutman]:-$shown}
        expect_equal "About box at run $run" "${first[Aboutman]}" "$shown"
        close_about "$about"
      fi
      go_back "$editor"
    done
    end_program "$start"
    for key in UNIT1 UNIT2 UNIT3 Aboutman; do
      shown=$(placement_of "$key")
      [ "$(wc -w <<<"$shown")" = 4 ] || fail "$key not stored at run $run: $shown"
      stored[$key]=${stored[$key]:-$shown}
      expect_equal "$key stored at run $run" "${stored[$key]}" "$shown"
    done
  done
}

# Under openbox: 戻る with a change not written asks "変更を書き込みますか？",
# and はい (Enter) writes before going back. Then a save dropped onto a new
# editor loads as the dialog loads it.
test_unwritten_question_and_drop() {
  wine_init
  e2e_start_window_manager
  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor" load_windows_save
  go_back_writing "$start" "$editor"
  expect_gold_1234

  # The first save as it is now, dropped onto a new editor: its list fills
  # and a write goes to it (the backup then holds it as written above).
  cp "$SAVE" "$WORK/original.tvk"
  rm -rf "$HISTORY"/saves_savedat-*
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  "$XDND_DROP" "$editor" "$SAVE" || fail "the drop was not taken"
  wait_until "the drop to load the save" history_has_version
  focus "$editor"
  pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 3
  set_box "$editor" "${COUNTRY_EDIT1[@]}" 77
  write_save "$start" "$editor"
  go_back "$editor"
  end_program "$start"
  # Gold of country 3: 77 = 4D 00.
  local gold=$((COUNTRY_TABLE + 3 * COUNTRY_SIZE + 12))
  local actual
  actual=$(cmp -l "$WORK/original.tvk" "$SAVE" | awk '{ print $1, $3 }' | tr '\n' ' ' || true)
  case $actual in
    "$((gold + 1)) $(printf '%o' 0x4d) "|"$((gold + 1)) $(printf '%o' 0x4d) $((gold + 2)) 0 ") ;;
    *) fail "bytes changed by the write after the drop: $actual" ;;
  esac
  cmp -s "$WORK/original.tvk" "$WORK/saves/savedat.BAK" || fail "the backup is not the dropped save"
}

# Under openbox, the game writes the save while the editor is open: a write
# in place is read again and kept in the history; with a value typed and not
# written, a replacement by rename asks, the default keeps the typed value and
# the game's version goes into the history, and the write asks before it
# replaces the game's version.
test_follow_the_game() {
  wine_init
  e2e_start_window_manager
  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  load_windows_save "$start" "$editor"
  pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2

  game_writes "$SAVE" 1234
  cp "$SAVE" "$WORK/in-place.tvk"
  wait_until "the write in place to be kept" history_holds "$WORK/in-place.tvk"

  game_writes_over_typed "$start" "$editor"
  go_back "$editor"
  end_program "$start"
}

# On a read-only save beside an older backup: open it, change a value,
# write. The message comes, and the save and the older backup stay as they
# were.
test_refused_write() {
  wine_init
  head -c 16384 /dev/urandom >"$WORK/older.BAK"
  cp "$WORK/older.BAK" "$WORK/saves/savedat.BAK"
  # Wine shows a file without write bits as FILE_ATTRIBUTE_READONLY.
  chmod 444 "$SAVE"
  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor" load_windows_save
  write_save "$start" "$editor"
  expect_write_refused
}

# A folder at the backup's name: the write goes on and its notice says so
# (expect_backup_not_made_told).
test_backup_not_made() {
  wine_init
  mkdir "$WORK/saves/savedat.BAK"
  mired_start only
  local start editor
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  change_gold "$start" "$editor" load_windows_save
  expect_backup_not_made_told "$start" "$editor"
}

# Under openbox: the table opens beside its editor, and where it was left
# after that, its placement kept in the registry with the other windows'.
test_table_placement() {
  wine_init
  e2e_start_window_manager
  mired_start only
  local start editor table el et ew eh tl tt tw th moved
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  xdotool windowmove "$editor" 40 60
  load_windows_save "$start" "$editor"
  keys "$editor" ctrl+l
  table=$(wait_window "$MIRED_PID" "$TITLE_MAIN - 国データ一覧")
  read -r el et ew eh < <(settled_outer_geometry "$editor")
  read -r tl tt tw th < <(settled_outer_geometry "$table")
  # (Within the few pixels by which Wine's frame and openbox's differ.)
  [ "$((tl + 8))" -ge "$((el + ew))" ] ||
    fail "the table ($tl $tt $tw $th) opened over its editor ($el $et $ew $eh)"
  xdotool windowmove "$table" 300 200
  moved=$(settled_outer_geometry "$table")
  keys "$table" alt+F4
  wait_gone "$table"
  # (The registry holds Windows' bounds, whose frame is Wine's own.)
  [ "$(placement_of CountryTable | wc -w)" = 4 ] || fail "no placement of the table in the registry"
  keys "$editor" ctrl+l
  table=$(wait_window "$MIRED_PID" "$TITLE_MAIN - 国データ一覧")
  expect_equal "the table reopened where it was left" "$moved" "$(settled_outer_geometry "$table")"
}

# As a Japanese user: the user たろう in a Wine prefix of the test's own
# (C:\users\たろう), the locale ja_JP.UTF-8 (code page 932). The load keeps
# its version in the history of that profile; a write without its backup
# says so; the table opens beside its editor and its placement goes to the
# registry.
test_japanese_user() {
  e2e_init
  e2e_start_display
  export WINEPREFIX=$WORK/prefix USER=たろう LOGNAME=たろう WINE_LOCALE=ja_JP.UTF-8
  export LOCPATH=${MIRED_LOCALES:?} WINEDLLOVERRIDES="mscoree,mshtml="
  # The prefix's own server goes with the test (a global: the trap runs
  # after the function has returned).
  JAPANESE_WINESERVER=$(dirname "$WINE64")/wineserver
  trap 'status=$?; set +eu; "$JAPANESE_WINESERVER" -k 2>/dev/null; (exit $status); e2e_cleanup' EXIT
  wine_run wineboot -i >/dev/null 2>&1 || fail "no Wine prefix for たろう"
  local history=$WINEPREFIX/drive_c/users/たろう/AppData/Local/QEV/MIRED_E/history
  export E2E_HISTORY_GLOB="$history/saves_savedat-*/*.tvk"
  SAVE=$WORK/saves/savedat.tvk
  cp "$SAMPLE_SAVE" "$SAVE"
  cp "$SAMPLE_SAVE" "$WORK/original.tvk"
  mkdir "$WORK/saves/savedat.BAK"
  mired_start only
  local start editor table
  start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
  editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
  xdotool windowmove "$editor" 40 60
  # The load waits for its version in たろう's history.
  change_gold "$start" "$editor" load_windows_save
  expect_backup_not_made_told "$start" "$editor"
  keys "$editor" ctrl+l
  table=$(wait_window "$MIRED_PID" "$TITLE_MAIN - 国データ一覧")
  keys "$table" alt+F4
  wait_gone "$table"
  [ "$(placement_of CountryTable | wc -w)" = 4 ] || fail "no placement of the table in the registry"
}

case=${1:?usage: mired_wine_e2e.sh CASE}
declare -F "test_$case" >/dev/null || { echo "no such case: $case" >&2; exit 2; }
"test_$case"
echo "PASS: $case"
