#!/usr/bin/env bash
# The installer under Wine, as the prefix's user, on a virtual X display of
# its own:
# - its pages speak the system's language: Japanese on a Japanese system,
#   English on another;
# - silently, the programs land in %LOCALAPPDATA%\Programs\Mired with a
#   Start-menu entry and an entry under the user's installed programs, and
#   mired-cli runs from there;
# - while the installed mired.exe runs, a silent upgrade and a silent
#   uninstall fail with exit status 2 and change nothing; once it has ended,
#   both go through;
# - the uninstaller keeps the user's settings and history unless told to
#   remove them (/REMOVEUSERDATA, the box of its components page);
# - installed in Japanese, the Start menu's entries are named in Japanese;
#   the install folder holds the Japanese guide and the third-party notices;
#   .tvk saves open with Mired ("start savedat.tvk" starts mired.exe with the
#   save), and after the uninstall no association is left.
#   installer_test.sh SETUP.EXE
# Environment: WINE64, WINEPREFIX, MIRED_LOCALES (where the locale
# ja_JP.UTF-8 was built).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/../e2e/lib.sh"
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$here/wine_start.sh"

setup=$1
: "${WINE64:?}" "${WINEPREFIX:?}" "${MIRED_LOCALES:?}"
export WINEDEBUG=${WINEDEBUG:--all}
export MIRED=$here/wine_mired.sh WINE64 WINEPREFIX
E2E_TIMEOUT=90
[ -f "$setup" ] || fail "no installer $setup (scripts/windows build makes it)"

e2e_init
e2e_start_display

unix_of() { wine_run winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_appdata=$(wine_run cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
appdata=$(wine_run cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
folder=$(unix_of "$local_appdata\\Programs\\Mired")
menu=$(unix_of "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Mired")
history=$(unix_of "$local_appdata\\QEV\\MIRED_E")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mired'
settings_key='HKCU\Software\QEV\MIRED_E'

# run_status COMMAND...: the exit status of COMMAND, which may fail.
run_status() {
  local status=0
  "$@" >/dev/null 2>"$WORK/run.err" || status=$?
  # What Wine or the program said goes with a failure into the test's output:
  # a start that Wine failed is told apart from the installer's own status.
  [ "$status" -eq 0 ] || { echo "$* ended with $status:"; cat "$WORK/run.err"; } >&2
  echo "$status"
}

# The uninstaller copies itself away and runs from there, so that it can
# delete itself; _?= keeps it in place, waited for, with its exit status.
uninstall_in_place() {
  wine_run "$folder/uninstall.exe" /S "$@" "_?=$local_appdata\\Programs\\Mired"
}

# What a run that failed halfway left in the prefix goes first: the
# language question is asked only when no install remembers its language.
if [ -f "$folder/uninstall.exe" ]; then
  uninstall_in_place >/dev/null 2>&1 || true
fi
wine_run reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

# The pages in the system's language: the language box comes first with the
# system's language chosen (Enter takes it), then the wizard titled in it.
# Escape leaves the wizard before anything is installed. (The wizard's
# title ends in a space, where a page may name itself.)
for row in "ja_JP.UTF-8|Mired 1.0.0 セットアップ " "C.UTF-8|Mired 1.0.0 Setup "; do
  locale=${row%%|*} title=${row#*|}
  # In the background for its windows: the process of its own id (no wine_run).
  LOCPATH=$MIRED_LOCALES LC_ALL=$locale "$WINE64" "$setup" >"$WORK/setup.log" 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
  chooser=$(wait_window "$pid" "Mired セットアップ / Setup")
  keys "$chooser" Return
  wizard=$(wait_window "$pid" "$title")
  keys "$wizard" Escape
  wait_until "the installer to end" process_ended "$pid"
  [ ! -e "$folder/mired.exe" ] || fail "the installer left in $locale installed Mired"
done

# wine64 returns when the installer has ended (the Wine server itself may
# stay, so waiting for it is no way to wait for the installer). A silent
# install takes the system's language: Japanese here.
status=$(LOCPATH=$MIRED_LOCALES LC_ALL=ja_JP.UTF-8 run_status wine_run "$setup" /S)
[ "$status" -eq 0 ] || fail "the silent install ended with $status"
for file in mired.exe mired-cli.exe mired.HLP Qt6Core.dll platforms/qwindows.dll uninstall.exe \
  README-ja.html THIRD-PARTY-NOTICES.txt licenses/LGPL-3.txt licenses/LGPL-2.1.txt; do
  [ -f "$folder/$file" ] || fail "the install lacks $file"
done
for entry in Mired "Mired の使い方" "Mired のアンインストール"; do
  [ -f "$menu/$entry.lnk" ] || fail "no Start-menu entry $entry.lnk in $menu: $(ls "$menu")"
done
cmp -s "$folder/mired.HLP" "$folder/README-ja.html" || fail "README-ja.html is not the help's content"

# The association: start opens a save with the installed mired.exe, given
# the save; it is this prefix's mired.exe (another run's Wine may run one).
# Wine reads the machine's classes only; the installer writes both there.
classes='HKCU\Software\Classes'
for root in "$classes" HKCR; do
  wine_run reg query "$root\.tvk" /ve 2>/dev/null | tr -d '\r' | grep -q 'Mired\.Save' ||
    fail ".tvk is not associated with Mired in $root"
done
mkdir -p "$WORK/セーブ"
cp "$SAMPLE_SAVE" "$WORK/セーブ/savedat.tvk"
save_windows=$(wine_run winepath -w "$WORK/セーブ/savedat.tvk" 2>/dev/null | tr -d '\r')
# start returns once it has started the program (cmd with it).
status=$(run_status wine_run cmd /c start "" "$save_windows")
[ "$status" -eq 0 ] || fail "start of the save ended with $status"
started_mired() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/cmdline" | grep -qi 'Programs.Mired.mired\.exe' || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qx -F "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"
    return 0
  done
  return 1
}
wait_until "start to run the installed mired.exe" started_mired
opened=$(started_mired)
E2E_PIDS+=("$opened")
tr '\0' '\n' <"/proc/$opened/cmdline" | grep -q -x -F "$save_windows" ||
  fail "mired.exe was not given the save: $(tr '\0' ' ' <"/proc/$opened/cmdline")"
opened_window=$(wait_window "$opened" "$TITLE_MAIN")
[ -z "${MIRED_SCREENSHOT_DIR:-}" ] ||
  import -window "$opened_window" "$MIRED_SCREENSHOT_DIR/wine-start-savedat.png" 2>/dev/null || true
# A second start with a save hands it to the running copy and ends at once,
# without a word; the editor chosen there then loads it (a save that is
# not there, here, whose load tells so in a box of its own).
missing=$(wine_run winepath -w "$WORK/セーブ/ない.tvk" 2>/dev/null | tr -d '\r')
status=$(WINE_RUN_TIMEOUT=60 run_status wine_run "$folder/mired.exe" "$missing")
[ "$status" -eq 0 ] || fail "a second start with a save ended with $status"
MIRED_PID=$opened
handed_editor=$(open_editor "$opened_window" "${RADIO_COUNTRY[@]}")
wait_window_other "$opened" "$opened_window" "$handed_editor" >/dev/null
kill -KILL "$opened"
wait_until "the opened mired.exe to end" process_ended "$opened"
wine_run reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
  fail "no uninstall entry for the user"
wine_run "$folder/mired-cli.exe" --help | grep -q "mired-cli" || fail "the installed mired-cli does not run"
# Stripped: no program or DLL keeps a symbol table.
if x86_64-w64-mingw32-objdump -t "$folder/mired.exe" "$folder/libstdc++-6.dll" 2>/dev/null |
  grep -q '^\[ *[0-9]*\]'; then
  fail "the installed programs are not stripped"
fi

# The installed editor runs (its stripped DLLs load) and holds its guard.
export MIRED_EXE="$folder/mired.exe"
mired_start installed
wait_window "$MIRED_PID" "$TITLE_MAIN" >/dev/null
echo "old" >"$folder/README.md"
status=$(run_status wine_run "$setup" /S)
[ "$status" -eq 2 ] || fail "a silent upgrade while Mired runs ended with $status, not 2"
expect_equal "README.md after the refused upgrade" old "$(cat "$folder/README.md")"
status=$(run_status uninstall_in_place)
[ "$status" -eq 2 ] || fail "a silent uninstall while Mired runs ended with $status, not 2"
[ -f "$folder/mired.exe" ] || fail "the refused uninstall removed mired.exe"
kill -KILL "$MIRED_PID"
wait "$MIRED_PID" 2>/dev/null || true
upgrade_succeeds() { [ "$(run_status wine_run "$setup" /S)" -eq 0 ]; }
wait_until "the guard to go with the program" upgrade_succeeds
[ "$(cat "$folder/README.md")" != old ] || fail "the upgrade left the old README.md"

# Settings and history of the user's own: kept by default...
wine_run reg add "$settings_key\\UNIT1" /v Top /t REG_DWORD /d 7 /f >/dev/null 2>&1
mkdir -p "$history/history/saves"
echo version >"$history/history/saves/1.tvk"
status=$(run_status uninstall_in_place)
[ "$status" -eq 0 ] || fail "the uninstall ended with $status"
[ ! -e "$folder/mired.exe" ] || fail "mired.exe is left after uninstalling"
[ ! -e "$menu/Mired.lnk" ] || fail "the Start-menu entry is left after uninstalling"
wine_run reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry is left"
for root in "$classes" HKCR; do
  wine_run reg query "$root\.tvk" >/dev/null 2>&1 && fail "the .tvk association is left in $root"
  wine_run reg query "$root\Mired.Save" >/dev/null 2>&1 && fail "the Mired.Save type is left in $root"
done
[ ! -e "$menu" ] || fail "the Start menu's folder is left: $(ls "$menu")"
wine_run reg query "$settings_key\\UNIT1" /v Top >/dev/null 2>&1 ||
  fail "the uninstall removed the settings unasked"
[ -f "$history/history/saves/1.tvk" ] || fail "the uninstall removed the history unasked"

# ... and removed when asked, with nothing else of the user's.
mkdir -p "$(dirname "$history")/OTHER"
status=$(run_status wine_run "$setup" /S)
[ "$status" -eq 0 ] || fail "the second install ended with $status"
# Run from where it lies, the uninstaller copies itself to a temporary
# folder as Au_.exe and ends at once; the copy removes uninstall.exe and the
# user's data in turn, so the checks wait for the copy's end.
# Its status tells whether it started the copy.
status=$(run_status wine_run "$folder/uninstall.exe" /S /REMOVEUSERDATA)
[ "$status" -eq 0 ] || fail "the uninstall from the install folder ended with $status"
uninstaller_ended() {
  [ ! -e "$folder/uninstall.exe" ] && ! grep -qsa 'Au_\.exe' /proc/[0-9]*/cmdline
}
wait_until "the uninstaller to remove uninstall.exe and end" uninstaller_ended
wine_run reg query "$settings_key" >/dev/null 2>&1 && fail "the settings are left after /REMOVEUSERDATA"
[ ! -e "$history" ] || fail "the history is left after /REMOVEUSERDATA"
[ -d "$(dirname "$history")/OTHER" ] || fail "the uninstall removed another program's folder"
rmdir "$(dirname "$history")/OTHER"
# The portable zip: with a portable.txt beside the programs, both keep
# their data in the folder's own data folder, the placements in an INI
# file there and not in the registry.
zip=${setup%-setup.exe}-win64.zip
unzip -q "$zip" -d "$WORK/portable"
copy=$(ls -d "$WORK"/portable/Mired-*-win64)
: >"$copy/portable.txt"
history_line=$(wine_run "$copy/mired-cli.exe" history 2>/dev/null | tr -d '\r' | grep '^folder' || true)
expect_equal "the portable copy's history" \
  "folder	$(wine_run winepath -w "$copy/data/QEV/MIRED_E/history" 2>/dev/null | tr -d '\r')" \
  "$history_line"
wine_run reg delete "$settings_key" /f >/dev/null 2>&1 || true
export MIRED_EXE="$copy/mired.exe"
mired_start portable
portable_start=$(wait_window "$MIRED_PID" "$TITLE_MAIN")
end_program "$portable_start"
grep -q 'UNIT1' "$copy/data/QEV/MIRED_E.ini" 2>/dev/null ||
  fail "the portable copy kept no placement in data/QEV/MIRED_E.ini"
wine_run reg query "$settings_key\\UNIT1" >/dev/null 2>&1 &&
  fail "the portable copy wrote its placement into the registry"
echo "installer: pages in the system's language, installed, refused while running, uninstalled; portable copy"
