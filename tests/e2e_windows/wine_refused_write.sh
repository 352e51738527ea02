#!/usr/bin/env bash
# The real mired.exe under Wine, on a read-only save beside an older backup:
# open it, change a value, write. The message comes, and the save and the
# older backup stay as they were.
# Environment: WINE64, MIRED_EXE, SAMPLE_SAVE, WINEPREFIX (the test prefix).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/../e2e/lib.sh"

: "${WINE64:?}" "${MIRED_EXE:?}" "${SAMPLE_SAVE:?}" "${WINEPREFIX:?}"
export MIRED=$here/wine_mired.sh WINE64 MIRED_EXE WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
E2E_TIMEOUT=90

e2e_init
e2e_start_display
SAVE=$WORK/saves/savedat.tvk
cp "$SAMPLE_SAVE" "$SAVE"
cp "$SAMPLE_SAVE" "$WORK/original.tvk"
head -c 16384 /dev/urandom >"$WORK/older.BAK"
cp "$WORK/older.BAK" "$WORK/saves/savedat.BAK"
# Wine shows a file without write bits as FILE_ATTRIBUTE_READONLY.
chmod 444 "$SAVE"
history=("$WINEPREFIX"/drive_c/users/*/AppData/Local/QEV/MIRED_E/history)
rm -rf "${history[0]}"/saves_savedat-*
export E2E_HISTORY_GLOB="${history[0]}/saves_savedat-*/*.tvk"
"$WINE64" reg delete 'HKCU\Software\QEV' /f >/dev/null 2>&1 || true

mired_start only
start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
unix_save=$SAVE
SAVE="Z:${unix_save//\//\\}"
load_save "$start" "$editor"
SAVE=$unix_save
pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2
set_box "$editor" "${COUNTRY_EDIT1[@]}" 1234
click "$editor" "${EDITOR_WRITE[@]}"
notice=$(wait_window "$MIRED_PID" Mired "$start" "$editor")
keys "$notice" Return
wait_gone "$notice"
cmp -s "$WORK/original.tvk" "$SAVE" || fail "the read-only save changed"
cmp -s "$WORK/older.BAK" "$WORK/saves/savedat.BAK" || fail "a refused write replaced the older backup"
expect_equal "files in the save folder" "savedat.BAK savedat.tvk" \
  "$(ls -A "$WORK/saves" | tr '\n' ' ' | sed 's/ $//')"
echo "mired.exe under Wine: a refused write kept the older backup"
