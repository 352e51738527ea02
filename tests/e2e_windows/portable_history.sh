#!/usr/bin/env bash
# The portable folder's history under Wine: kept in data beside the program
# where nobody else may reach it, and nowhere else. A data folder that
# others may read or write, one that is a link, or a program folder that
# others may write gets no copy and one warning, as on POSIX; the save is
# written all the same. (Wine gives a folder without permissions of its own
# the ones of its Unix mode, so a mode stands for another user's rights.)
#   portable_history.sh PORTABLE_CLI SAMPLE_SAVE   (WINE64, WINEPREFIX set)
set -euo pipefail
cli=$1 sample=$2
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-portable.XXXXXX")
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$cli" ] || fail "no $cli (scripts/windows build makes the portable folder)"

chmod 755 "$work"
copy=$work/Mired
cp -r "$(dirname "$cli")" "$copy"
chmod 755 "$copy"
: >"$copy/portable.txt"
cp "$sample" "$work/savedat.tvk"
windows() { printf 'Z:%s' "${1//\//\\}"; }
save=$(windows "$work/savedat.tvk")
gold=100

# set_gold: mired-cli set of the next Gold on the save; its standard error
# (the caller counts gold up first: this runs in a subshell).
set_gold() {
  "$WINE64" "$copy/mired-cli.exe" set countries "$save" 1 "Gold=$gold" 2>&1 >/dev/null | tr -d '\r'
}
versions() { find "$copy/data" -name '*.tvk' 2>/dev/null | wc -l; }

# A data folder Mired makes: private, and the copy kept.
gold=$((gold + 1))
said=$(set_gold)
[ -z "$said" ] || fail "a data folder of its own: $said"
[ "$(versions)" -ge 1 ] || fail "no copy kept in a data folder of its own"

# refused WHY: the history is refused with WHY, the save written all the same.
refused() {
  local why=$1 said expected
  expected="mired-cli: warning: history: $why; no copy kept"
  gold=$((gold + 1))
  said=$(set_gold)
  [ "$said" = "$expected" ] || fail "expected \"$expected\", got \"$said\""
  "$WINE64" "$copy/mired-cli.exe" show countries "$save" 1 2>/dev/null | tr -d '\r' |
    grep -qx "Gold	$gold" || fail "the save was not written ($why)"
}

rm -rf "$copy/data"
mkdir "$copy/data"
chmod 777 "$copy/data"
refused "$(windows "$copy/data") may be written by other users (Everyone)"
chmod 755 "$copy/data"
refused "$(windows "$copy/data") may be read by other users (Everyone)"
[ "$(find "$copy/data" -mindepth 1 | wc -l)" -eq 0 ] || fail "something was made in an open data folder"

rm -rf "$copy/data"
mkdir -m 700 "$work/elsewhere"
ln -s "$work/elsewhere" "$copy/data"
refused "$(windows "$copy/data") is a symbolic link"
[ "$(find "$work/elsewhere" -mindepth 1 | wc -l)" -eq 0 ] || fail "the link was followed"

rm -f "$copy/data"
chmod 777 "$copy"
refused "$(windows "$copy") may be written by other users (Everyone)"
[ ! -e "$copy/data" ] || fail "a data folder was made in a folder others may write"
chmod 755 "$copy"

# A private folder of its own again: the history goes on.
gold=$((gold + 1))
said=$(set_gold)
[ -z "$said" ] || fail "the history after the refusals: $said"
echo "portable history: private data folder used; open, linked or in an open folder refused"
