#!/usr/bin/env bash
# mired-cli.exe under Wine with standard streams that fail: a closed or full
# stdout (a write that went through says so with exit status 3, a listing
# that is lost fails with 1), a closed stdin and stderr, and the data of
# import through a pipe, larger than a pipe's buffer too.
#   cli_streams.sh WINDOWS_CLI SAMPLE_SAVE   (WINE64, WINEPREFIX set)
set -euo pipefail
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
windows=$1 sample=$2
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-streams.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
save=$work/savedat.tvk
windows_save="Z:${save//\//\\}"
cli() { wine_run "$windows" "$@"; }
# The Gold of country 1 (little-endian, at 13372 + 64 + 12).
gold() { od -An -tu2 -j $((13372 + 64 + 12)) -N2 "$save" | tr -d ' '; }
lost='mired-cli: cannot write the output\nmired-cli: the file was written; only the list of changes is lost'

# NAME|STDIN|STDOUT|ARGS|STATUS|STDERR|GOLD: STDIN is "closed" or a JSON
# text for import (its Gold); STDOUT "closed", "full" or "pipe"; GOLD the
# value stored afterwards; "\n" in STDERR a line end.
rows=(
  "set, stdout closed|-|closed|set countries @ 1 Gold=5|3|$lost|5"
  "set, stdout full|-|full|set countries @ 1 Gold=6|3|$lost|6"
  "import from a pipe, stdout full|7|full|import @ -|3|$lost|7"
  "list, stdout full|-|full|list countries @|1|mired-cli: cannot write the output|639"
  "help, stdout full|-|full|--help|1|mired-cli: cannot write the output|639"
  "import --dry-run from a pipe|8|pipe|import --dry-run @ -|0||639"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name input output command status expected stored <<<"$row"
  expected=${expected//\\n/$'\n'}
  cp "$sample" "$save"
  read -r -a words <<<"$command"
  args=()
  for word in "${words[@]}"; do
    if [ "$word" = @ ]; then args+=("$windows_save"); else args+=("$word"); fi
  done
  data='{"countries":[{"index":1,"Gold":'"$input"'}]}'
  actual=0
  case $output in
    closed) err=$(printf '%s' "$data" | cli "${args[@]}" 2>&1 >&-) || actual=$? ;;
    full) err=$(printf '%s' "$data" | cli "${args[@]}" 2>&1 >/dev/full) || actual=$? ;;
    pipe) err=$(printf '%s' "$data" | cli "${args[@]}" 2>&1 >"$work/out") || actual=$? ;;
  esac
  [ "$actual" -eq "$status" ] || fail "$name: exit $actual, not $status: $err"
  [ "$err" = "$expected" ] || fail "$name: stderr \"$err\", not \"$expected\""
  [ "$(gold)" = "$stored" ] || fail "$name: Gold is $(gold), not $stored"
done
[ "$(cat "$work/out")" = "countries[1].Gold: 639 -> 8" ] || fail "the dry run printed: $(cat "$work/out")"

# stdin closed: import says why and writes nothing; stderr closed: the
# failure is still told by the exit status, and nothing is written.
cp "$sample" "$save"
status=0
err=$(cli import "$windows_save" - 2>&1 <&-) || status=$?
[ "$status" -eq 1 ] || fail "import from a closed stdin: exit $status: $err"
[ "$(head -n 1 <<<"$err")" = "mired-cli: cannot read the data from stdin" ] ||
  fail "import from a closed stdin: $err"
[[ $(sed -n 2p <<<"$err") == "mired-cli: reason: "?* ]] || fail "import from a closed stdin, no reason: $err"
status=0
cli set countries "$windows_save" 1 Gold=abc 2>&- >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a refused set with stderr closed: exit $status"
cmp -s "$sample" "$save" || fail "a failing run changed the save"

# The whole save as JSON, through a pipe larger than its buffer, back in.
cli export "$windows_save" >"$work/all.json"
[ "$(stat -c %s "$work/all.json")" -gt 65536 ] || fail "the export is too small to fill a pipe"
status=0
out=$(cat "$work/all.json" | cli import "$windows_save" - 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "import of the whole export from a pipe: exit $status: $out"
cmp -s "$sample" "$save" || fail "importing the save's own export changed it"
echo "mired-cli.exe: failing streams told apart, pipes read whole"
