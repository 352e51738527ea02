#!/usr/bin/env bash
# The installer under Wine, silently, as the prefix's user: the programs land
# in %LOCALAPPDATA%\Programs\Mired with a Start-menu entry and an entry
# under the user's installed programs, mired-cli runs from there, and the
# uninstaller takes everything away again.
#   installer_test.sh SETUP.EXE      (WINE64 and WINEPREFIX in the environment)
set -euo pipefail
setup=$1
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$setup" ] || fail "no installer $setup (scripts/windows build makes it)"

unix_of() { "$WINE64" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
local_appdata=$("$WINE64" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
appdata=$("$WINE64" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
folder=$(unix_of "$local_appdata\\Programs\\Mired")
menu=$(unix_of "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Mired")

# wine64 returns when the installer has ended (the Wine server itself may
# stay, so waiting for it is no way to wait for the installer).
"$WINE64" "$setup" /S
for file in mired.exe mired-cli.exe mired.HLP Qt6Core.dll platforms/qwindows.dll uninstall.exe; do
  [ -f "$folder/$file" ] || fail "the install lacks $file"
done
[ -f "$menu/Mired.lnk" ] || fail "no Start-menu entry in $menu"
"$WINE64" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mired' /v UninstallString \
  >/dev/null 2>&1 || fail "no uninstall entry for the user"
"$WINE64" "$folder/mired-cli.exe" --help | grep -q "mired-cli" || fail "the installed mired-cli does not run"

"$WINE64" "$folder/uninstall.exe" /S
# The uninstaller copies itself away and runs from there: wait for it.
for _ in $(seq 1 100); do
  [ -e "$folder/uninstall.exe" ] || break
  sleep 0.2
done
[ ! -e "$folder/mired.exe" ] || fail "mired.exe is left after uninstalling"
[ ! -e "$menu/Mired.lnk" ] || fail "the Start-menu entry is left after uninstalling"
echo "installer: installed for the user and uninstalled"
