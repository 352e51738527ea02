#!/usr/bin/env bash
# The real mired.exe under Wine on a virtual X display of its own, driven as
# a person drives it with the steps of the Linux end-to-end tests: start,
# country data, open the save through the file dialog, change a value,
# write, back, end with Yes. The save then holds the new value and nothing
# else changed, and savedat.BAK the file as it was.
# Environment: WINE64, MIRED_EXE, SAMPLE_SAVE, WINEPREFIX (the test prefix).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/../e2e/lib.sh"

: "${WINE64:?}" "${MIRED_EXE:?}" "${SAMPLE_SAVE:?}" "${WINEPREFIX:?}"
export MIRED=$here/wine_mired.sh WINE64 MIRED_EXE WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# Wine starts slowly the first time a prefix meets a display.
E2E_TIMEOUT=90

COUNTRY_TABLE=13372
COUNTRY_SIZE=64

e2e_init
e2e_start_display
SAVE=$WORK/saves/savedat.tvk
cp "$SAMPLE_SAVE" "$SAVE"
cp "$SAMPLE_SAVE" "$WORK/original.tvk"
# The history of mired.exe is in the prefix's local application data; the
# versions of an earlier run's save of this name go first.
history=("$WINEPREFIX"/drive_c/users/*/AppData/Local/QEV/MIRED_E/history)
rm -rf "${history[0]}"/saves_savedat-*
export E2E_HISTORY_GLOB="${history[0]}/saves_savedat-*/*.tvk"
# No placement of an earlier run: every window opens as designed.
"$WINE64" reg delete 'HKCU\Software\QEV' /f >/dev/null 2>&1 || true

mired_start first
start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
editor=$(open_editor "$start" "${RADIO_COUNTRY[@]}")
# The dialog takes the Windows name of the save, as a user would type it.
unix_save=$SAVE
SAVE="Z:${unix_save//\//\\}"
load_save "$start" "$editor"
SAVE=$unix_save
pick_record "$editor" "${COUNTRY_LIST_ARROW[@]}" 2
set_box "$editor" "${COUNTRY_EDIT1[@]}" 1234
write_save "$start" "$editor"
go_back "$editor"
end_program "$start"

# Gold of country 2: 1234 = D2 04, little-endian; nothing else changed.
gold=$((COUNTRY_TABLE + 2 * COUNTRY_SIZE + 12))
expected="$((gold + 1)) $(printf '%o' 0xd2)"$'\n'"$((gold + 2)) $(printf '%o' 0x04)"
actual=$(cmp -l "$WORK/original.tvk" "$SAVE" | awk '{ print $1, $3 }' || true)
expect_equal "bytes changed in the save" "$expected" "$actual"
expect_equal "length of the save" "$(stat -c %s "$WORK/original.tvk")" "$(stat -c %s "$SAVE")"
cmp -s "$WORK/original.tvk" "$WORK/saves/savedat.BAK" || fail "the backup is not the file as it was"
# The placements went to the user's part of the registry.
"$WINE64" reg query 'HKCU\Software\QEV\MIRED_E\UNIT2' /v Width 2>/dev/null | grep -q REG_DWORD ||
  fail "no placement of the country editor under HKEY_CURRENT_USER"
echo "mired.exe under Wine: edited, written and backed up"
