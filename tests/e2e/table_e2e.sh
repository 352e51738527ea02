#!/usr/bin/env bash
# End to end: the table window of the country editor under openbox, driven
# with real X11 input; its edits written by the editor's ファイル書き込み.
# Then one history for the boxes and the table: a box's edit, a table edit
# and a paste undone from the table in reverse order and redone, the boxes
# following.
#   table_e2e.sh
# Environment: MIRED, MIRED_CLI, X11_CLOSE, SAMPLE_SAVE (a save to edit a
# copy of). E2E_KEEP=1 keeps the test's folder (and a picture of the screen)
# when it fails.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"

: "${MIRED:?}" "${MIRED_CLI:?}" "${X11_CLOSE:?}" "${SAMPLE_SAVE:?}"

# Points of the table window (client coordinates at its first size): the
# filter field above the grid, the head of the 金 column (the grid's third:
# 番号 40, 名前 112, then 48 per field).
TABLE_FILTER=(200 22)
TABLE_GOLD_HEAD=(188 52)

# clipboard_text: what the program put on the clipboard.
clipboard_text() {
  xclip -o -selection clipboard
}

# set_clipboard TEXT: TEXT (printf's escapes) on the clipboard, as a
# spreadsheet puts a block there; xclip stays to serve it, with nothing of
# the caller's held open.
set_clipboard() {
  # shellcheck disable=SC2059
  printf "$1" | xclip -selection clipboard >/dev/null 2>&1
}

# cell_copy TABLE KEY...: moves with KEY... and copies the current cell;
# prints what the clipboard then holds.
cell_copy() {
  local table=$1
  shift
  set_clipboard none
  keys "$table" "$@" ctrl+c
  sleep 0.2
  clipboard_text
}

# original_gold INDEX [FIELD]: Gold (or FIELD) of country INDEX in the save
# as it was.
original_gold() {
  XDG_DATA_HOME="$WORK/cli-data" "$MIRED_CLI" show countries "$WORK/original.tvk" "$1" |
    awk -F'\t' -v f="${2:-Gold}" '$1 == f { print $2 }'
}

# box_copy EDITOR X Y: what the box at (X, Y) holds, through the clipboard.
box_copy() {
  set_clipboard none
  click "$1" "$2" "$3"
  keys "$1" ctrl+a ctrl+c
  sleep 0.2
  clipboard_text
}

# dismiss_refusal START EDITOR TABLE: the "入力確認" box of a refused cell
# is there; Return closes it.
dismiss_refusal() {
  local refusal
  refusal=$(wait_window "$MIRED_PID" 入力確認 "$1" "$2" "$3")
  keys "$refusal" Return
  wait_gone "$refusal"
  focus "$3"
}

e2e_init
e2e_start_display
e2e_start_window_manager
SAVE=$WORK/saves/savedat.tvk
cp "$SAMPLE_SAVE" "$SAVE"
cp "$SAMPLE_SAVE" "$WORK/original.tvk"

mired_start only
start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
load_save "$start" "$editor"
keys "$editor" ctrl+l
table=$(wait_window "$MIRED_PID" "$TITLE_MAIN - 国データ一覧")
# The filter field has the focus; Tab goes on to the grid.
keys "$table" Tab ctrl+Home

# Several cells set at once: 金 and 兵糧 of countries 1 to 3 to 5.
keys "$table" Down Right Right shift+Down shift+Down shift+Right
type_text "$table" 5
keys "$table" ctrl+Return

# A block with one cell that is no number changes nothing; without it, all.
set_clipboard '1\t2\r\n3\tx\r\n'
keys "$table" ctrl+Home Down Down Down Down Down Right Right ctrl+v
dismiss_refusal "$start" "$editor" "$table"
expect_equal "gold of country 5 after the refused paste" "$(original_gold 5)" "$(cell_copy "$table")"
set_clipboard '11\t12\r\n13\t14\r\n'
keys "$table" ctrl+v
expect_equal "gold of country 6 after the paste" 13 "$(cell_copy "$table" Down)"

# Undone, the paste is gone; redone, it is back.
expect_equal "gold of country 6 after an undo" "$(original_gold 6)" "$(cell_copy "$table" ctrl+z)"
expect_equal "gold of country 6 after a redo" 13 "$(cell_copy "$table" ctrl+y)"

# A click on the head of 金 sorts by it, a second click the other way: the
# largest gold comes first (12000, beyond its range, as the file holds it).
click "$table" "${TABLE_GOLD_HEAD[@]}"
# Not so soon that the two clicks make a double click.
sleep 0.8
click "$table" "${TABLE_GOLD_HEAD[@]}"
expect_equal "gold at the top of the table sorted down" 12000 "$(cell_copy "$table" ctrl+Home Right Right)"

# The filter keeps 国１１ (typed in half-width digits); its gold takes 1234,
# after 10000 (beyond 0 to 9999) was refused.
click "$table" "${TABLE_FILTER[@]}"
type_text "$table" 11
keys "$table" Tab ctrl+Home
expect_equal "the row the filter keeps" 11 "$(cell_copy "$table")"
keys "$table" Right Right
type_text "$table" 10000
keys "$table" Return
dismiss_refusal "$start" "$editor" "$table"
expect_equal "gold of country 11 after the refusal" "$(original_gold 11)" "$(cell_copy "$table")"
type_text "$table" 1234
keys "$table" Return
expect_equal "gold of country 11" 1234 "$(cell_copy "$table")"

# ファイル書き込み in the editor writes what the table holds.
focus "$editor"
write_save "$start" "$editor"

# The expected file: the sample with exactly the accepted edits, made by
# mired-cli on a copy of its own.
cp "$WORK/original.tvk" "$WORK/expected.tvk"
cli() { XDG_DATA_HOME="$WORK/cli-data" "$MIRED_CLI" set --no-backup countries "$WORK/expected.tvk" "$@" >/dev/null; }
for k in 1 2 3; do cli "$k" Gold=5 Provisions=5; done
cli 5 Gold=11 Provisions=12
cli 6 Gold=13 Provisions=14
cli 11 Gold=1234
cmp "$WORK/expected.tvk" "$SAVE" || fail "the save does not hold exactly the table's edits"
cmp -s "$WORK/original.tvk" "$WORK/saves/savedat.BAK" || fail "the backup is not the file as it was"
kept=0
for version in "$WORK"/data/QEV/MIRED_E/history/*/*.tvk; do
  cmp -s "$WORK/original.tvk" "$version" && kept=1
done
[ "$kept" = 1 ] || fail "the history holds no copy of the file as it was"

# The table closes with its editor; nothing is asked, all is written.
go_back "$editor"
wait_gone "$table"
end_program "$start"

# ---- one history for the boxes and the table
cp "$SAMPLE_SAVE" "$SAVE"
rm -f "$WORK/saves/savedat.BAK"
COUNTRY_EDIT2=(304 75) # 兵糧 (Provisions)
COUNTRY_EDIT3=(304 115) # 石高 (RiceYield)
COUNTRY_EDIT4=(304 155) # 治水 (FloodControl)
mired_start only
start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
load_save "$start" "$editor"
# The box's edit: Gold of country 2, committed by choosing country 3.
pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2
set_box "$editor" "${COUNTRY_EDIT1[@]}" 1234
click "$editor" "$((COUNTRY_LIST_ARROW[0] - 60))" "${COUNTRY_LIST_ARROW[1]}"
keys "$editor" Down
keys "$editor" ctrl+l
table=$(wait_window "$MIRED_PID" "$TITLE_MAIN - 国データ一覧")
keys "$table" Tab ctrl+Home
expect_equal "gold of country 2 in the table" 1234 "$(cell_copy "$table" Down Down Right Right)"
# The table's edit: Provisions of country 3 (Return goes on to country 4).
keys "$table" Down Right
type_text "$table" 77
keys "$table" Return
# The paste: RiceYield and FloodControl of country 3.
set_clipboard '11\t12\r\n'
keys "$table" Up Right ctrl+v
expect_equal "provisions of country 3 in its box" 77 "$(box_copy "$editor" "${COUNTRY_EDIT2[@]}")"
expect_equal "rice yield of country 3 in its box" 11 "$(box_copy "$editor" "${COUNTRY_EDIT3[@]}")"
expect_equal "flood control of country 3 in its box" 12 "$(box_copy "$editor" "${COUNTRY_EDIT4[@]}")"

# Undone from the table, the paste first, then the table's edit, then the
# box's: the boxes follow each step.
focus "$table"
keys "$table" ctrl+z
expect_equal "rice yield after the paste is undone" "$(original_gold 3 RiceYield)" \
  "$(box_copy "$editor" "${COUNTRY_EDIT3[@]}")"
expect_equal "provisions while the paste is undone" 77 "$(box_copy "$editor" "${COUNTRY_EDIT2[@]}")"
focus "$table"
keys "$table" ctrl+z
expect_equal "provisions after the table's edit is undone" "$(original_gold 3 Provisions)" \
  "$(box_copy "$editor" "${COUNTRY_EDIT2[@]}")"
focus "$table"
keys "$table" ctrl+z
expect_equal "gold of country 2 after the box's edit is undone" "$(original_gold 2)" \
  "$(cell_copy "$table" ctrl+Home Down Down Right Right)"
# And redone, in the order made.
keys "$table" ctrl+y
expect_equal "gold of country 2 redone" 1234 "$(cell_copy "$table")"
keys "$table" ctrl+y ctrl+y
expect_equal "flood control of country 3 redone, in its box" 12 \
  "$(box_copy "$editor" "${COUNTRY_EDIT4[@]}")"
expect_equal "provisions of country 3 redone, in its box" 77 \
  "$(box_copy "$editor" "${COUNTRY_EDIT2[@]}")"
focus "$editor"
write_save "$start" "$editor"
cp "$WORK/original.tvk" "$WORK/expected.tvk"
cli 2 Gold=1234
cli 3 Provisions=77 RiceYield=11 FloodControl=12
cmp "$WORK/expected.tvk" "$SAVE" || fail "the save does not hold the three steps redone"
go_back "$editor"
wait_gone "$table"
end_program "$start"
