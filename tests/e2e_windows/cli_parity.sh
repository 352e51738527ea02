#!/usr/bin/env bash
# mired-cli.exe under Wine against mired-cli on Linux: for saves with every
# kind of name, given to the Windows program as Windows paths (Z:\...), list,
# show, set and export print the same lines with the same exit status, and
# set writes the same bytes and the same .BAK.
#   cli_parity.sh LINUX_CLI WINDOWS_CLI SAMPLE_SAVE   (WINE64, WINEPREFIX set)
set -euo pipefail
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
linux=$1 windows=$2 sample=$3
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-parity.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every command on the plain name; the writing road and a listing on the
# others, each Wine start costing a second or two.
all=(
  "list countries @" "list warlords @" "show countries @ 3" "show warlords @ 200"
  "set countries @ 2 Gold=1234 治水=7" "set warlords @ 5 年齢=30" "show countries @ 99"
  "set countries @ 1 Gold=99999" "export @ --format csv --table warlords" "export @")
some=("list countries @" "set countries @ 2 Gold=1234 治水=7" "show countries @ 2")
checked=0
for name in savedat.tvk "天下統一 セーブ.tvk" "ソ表能.tvk" "Ωмир 💾.dat"; do
  if [ "$name" = savedat.tvk ]; then commands=("${all[@]}"); else commands=("${some[@]}"); fi
  mkdir -p "$work/l" "$work/w"
  cp "$sample" "$work/l/$name"
  cp "$sample" "$work/w/$name"
  windows_name="Z:${work//\//\\}\\w\\$name"
  for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    l_args=() w_args=()
    for word in "${words[@]}"; do
      if [ "$word" = @ ]; then l_args+=("$work/l/$name"); w_args+=("$windows_name")
      else l_args+=("$word"); w_args+=("$word"); fi
    done
    l_out=$("$linux" "${l_args[@]}" 2>&1; echo "exit $?")
    w_out=$(wine_run "$windows" "${w_args[@]}" 2>&1; echo "exit $?")
    # A message that names the save names it in each system's own form.
    w_out=${w_out//"$windows_name"/"$work/l/$name"}
    [ "$l_out" = "$w_out" ] ||
      fail "$name: $command differs: $(diff <(echo "$l_out") <(echo "$w_out") | head -n 6)"
    checked=$((checked + 1))
  done
  backup=${name%.*}.BAK
  cmp -s "$work/l/$name" "$work/w/$name" || fail "$name: the saves differ"
  cmp -s "$work/l/$backup" "$work/w/$backup" || fail "$name: the backups differ"
  rm -rf "$work/l" "$work/w"
done
echo "mired-cli.exe and mired-cli agree on $checked runs"
