#!/usr/bin/env bash
# mired-cli.exe under Wine as a Japanese user runs it: the user たろう, in a
# Wine prefix of the test's own made for that user (C:\users\たろう, where
# the history goes), the locale ja_JP.UTF-8, so code page 932, and a save in
# a folder of a Japanese name:
# - its reason lines are the system's own messages, in Japanese, not POSIX
#   texts;
# - every spelling of the save (another case, "\\?\", '/') reaches one
#   history: versions written through each are all listed through any.
#   cli_japanese.sh WINDOWS_CLI SAMPLE_SAVE   (WINE64, WINEPREFIX, MIRED_LOCALES set)
set -euo pipefail
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
windows=$1 sample=$2
: "${WINE64:?}" "${WINEPREFIX:?}" "${MIRED_LOCALES:?}"
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-japanese.XXXXXX")
export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=$(dirname "$WINE64")/wineserver
trap '"$wineserver" -k 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir "$work/セーブ"
save=$work/セーブ/savedat.tvk
cp "$sample" "$save"
windows_save="Z:${save//\//\\}"
cli() {
  USER=たろう LOGNAME=たろう LOCPATH=$MIRED_LOCALES LC_ALL=ja_JP.UTF-8 wine_run "$windows" "$@" 2>&1 |
    tr -d '\r'
}

USER=たろう LOGNAME=たろう wine_run wineboot -i >/dev/null 2>&1 || fail "no Wine prefix for たろう"
[ -d "$WINEPREFIX/drive_c/users/たろう" ] || fail "the prefix has no profile たろう: $(ls "$WINEPREFIX/drive_c/users")"

# The system's words, in Japanese.
chmod 444 "$save"
out=$(cli set countries "$windows_save" 1 Gold=5 || true)
grep -qx 'mired-cli: reason: アクセスが拒否されました。' <<<"$out" ||
  fail "a read-only save's reason: $out"
chmod 644 "$save"
out=$(cli show countries "${windows_save%savedat.tvk}missing.tvk" 1 || true)
grep -qx 'mired-cli: reason: ファイルが見つかりません。' <<<"$out" || fail "a missing save's reason: $out"

# Three writes, each through another spelling (the save's folder is the
# test's own, so is its history's folder).
lower=${windows_save,,}
upper=${windows_save%savedat.tvk}SAVEDAT.TVK
long="\\\\?\\$windows_save"
slashes=${windows_save//\\//}
gold=10
for spelling in "$windows_save" "$lower" "$long"; do
  gold=$((gold + 1))
  cli set countries "$spelling" 1 "Gold=$gold" >/dev/null || fail "set through $spelling"
done
for spelling in "$windows_save" "$upper" "$long" "$slashes"; do
  count=$(cli history "$spelling" | grep -c '^[0-9]' || true)
  [ "$count" -ge 3 ] || fail "history through $spelling lists $count versions: $(cli history "$spelling")"
done
# The history's folder, in the Japanese profile, keeps the save's folder
# name readable.
history=$WINEPREFIX/drive_c/users/たろう/AppData/Local/QEV/MIRED_E/history
compgen -G "$history/セーブ_savedat-*" >/dev/null ||
  fail "no history folder named after セーブ in $history: $(ls "$history" 2>&1)"
echo PASS
