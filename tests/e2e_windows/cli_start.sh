#!/usr/bin/env bash
# What keeps the start of mired-cli.exe under Wine near that of a bare
# program, checked on the portable folder's copy (the one the zip and the
# installer hold): it imports only kernel32 and the C runtime; its sections
# lie at whole pages in the file, so that Wine maps it instead of reading it
# whole; and its output to a character device that is no console (/dev/null,
# NUL on Windows) is buffered as a file's is, not written a byte at a time
# (Wine's C runtime still writes at each line's end). The time itself is
# measured by bench/wine_startup.
#   cli_start.sh PORTABLE_CLI SAMPLE_SAVE   (WINE64, WINEPREFIX set)
set -euo pipefail
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
cli=$1 sample=$2
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-cli-start.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$cli" ] || fail "no $cli (scripts/windows build makes the portable folder)"

headers=$(x86_64-w64-mingw32-objdump -p "$cli")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort | paste -sd ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll" ] || fail "mired-cli.exe imports $imports"
alignment=$(awk '$1 == "FileAlignment" { print $2 }' <<<"$headers")
[ "$alignment" = 00001000 ] || fail "mired-cli.exe's file alignment is $alignment, not a page"

cp "$sample" "$work/savedat.tvk"
windows_save="Z:${work//\//\\}\\savedat.tvk"
for command in "--help" "list countries $windows_save" "export $windows_save"; do
  read -r -a args <<<"$command"
  lines=$(wine_run "$cli" "${args[@]}" | wc -l)
  [ "$lines" -gt 10 ] || fail "mired-cli.exe $command printed $lines lines"
  strace -f -qq -yy -e trace=write,writev -o "$work/trace" \
    bash -c 'source "$0"; wine_run "$@"' "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh" "$cli" "${args[@]}" >/dev/null
  writes=$(grep -c '^[0-9]* *write[v]*([0-9]*</dev/null' "$work/trace" || true)
  [ "$writes" -le $((lines + 2)) ] ||
    fail "mired-cli.exe $command: $writes writes to /dev/null for $lines lines"
done
echo "mired-cli.exe: two DLLs, mapped by pages, its output to NUL buffered"
