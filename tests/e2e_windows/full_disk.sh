#!/usr/bin/env bash
# mired-cli.exe under Wine on a full disk: a small tmpfs reached through Z:,
# as a nearly full drive of a Windows machine. `set` must fail with the
# message of its case, leave the save as it was, byte for byte, and leave
# no temporary file; a full history folder is only a warning. Mounting
# needs root: elsewhere the test skips (exit 77) and says why.
#   full_disk.sh WINDOWS_CLI   (WINE64, WINEPREFIX set)
set -euo pipefail
# shellcheck source=tests/e2e_windows/wine_start.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_start.sh"
windows=$1
: "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=${WINEDEBUG:--all}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: mounting a small tmpfs needs root"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-full.XXXXXX")
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
tmpfs() { # tmpfs FOLDER SIZE
  mkdir -p "$1"
  if ! err=$(mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$1" 2>&1); then
    echo "SKIP: mount -t tmpfs was refused: $err"
    exit 77
  fi
  mounted+=("$1")
}
windows_path() { echo "Z:${1//\//\\}"; }
# Random bytes: a save of the size wanted (mired-cli takes any length).
noise() { head -c "$2" /dev/urandom >"$1"; }

# cli HISTORY_FOLDER ARGS...: mired-cli.exe with its history under a folder of
# the test's own (Wine sets LOCALAPPDATA itself for the programs it starts
# from Linux, so cmd sets it inside). The names here are plain ASCII.
cli() {
  local data
  data=$(windows_path "$1")
  shift
  wine_run cmd /c "set LOCALAPPDATA=$data&& $(windows_path "$windows") $*"
}
mkdir -p "$work/data"

# DISK SIZE SAVE_KIB OLDER_BACKUP BACKUP_FITS
cases=(
  "1m 600 no no"  # room for the save, not for a second copy
  "2m 800 no yes" # the backup's copy fits, the new save does not beside it
  "2m 800 yes no" # room for two, taken by the save and an older .BAK
)
n=0
for row in "${cases[@]}"; do
  read -r size kib older fits <<<"$row"
  n=$((n + 1))
  disk=$work/disk$n
  tmpfs "$disk" "$size"
  noise "$work/old$n" $((kib * 1024))
  cp "$work/old$n" "$disk/savedat.tvk"
  [ "$older" = no ] || noise "$disk/savedat.BAK" $((kib * 1024))
  [ "$older" = no ] || cp "$disk/savedat.BAK" "$work/older$n"
  set +e
  err=$(cli "$work/data" set countries "$(windows_path "$disk/savedat.tvk")" 0 Gold=1234 2>&1 >/dev/null)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "case $n ($row): exit $status: $err"
  if [ "$fits" = yes ]; then
    [[ $err == *"ｽﾄﾘｰﾑへの書き込みｴﾗｰ"* ]] || fail "case $n ($row): $err"
  else
    [[ $err == *"バックアップ処理でエラーが発生しました。"* ]] || fail "case $n ($row): $err"
    [[ $err == *"nothing written: no backup could be made"* ]] || fail "case $n ($row): $err"
  fi
  # Nothing was written: the backup is as it was before, whether its copy fitted or not.
  if [ "$older" = yes ]; then
    cmp -s "$work/older$n" "$disk/savedat.BAK" || fail "case $n ($row): the older backup was harmed"
  else
    [ ! -e "$disk/savedat.BAK" ] || fail "case $n ($row): a failed write left a backup"
  fi
  cmp -s "$work/old$n" "$disk/savedat.tvk" || fail "case $n ($row): the save did not stay whole"
  left=$(cd "$disk" && ls -A | grep -v -x -e savedat.tvk -e savedat.BAK || true)
  [ -z "$left" ] || fail "case $n ($row): left on the full disk: $left"
done

# A full history folder: the save, on a disk with room, is written and
# backed up all the same, and the run says why no version was kept.
tmpfs "$work/history" 4k
mkdir -p "$work/room"
noise "$work/room/savedat.tvk" 65536
cp "$work/room/savedat.tvk" "$work/room.old"
set +e
err=$(cli "$work/history" set countries "$(windows_path "$work/room/savedat.tvk")" 0 Gold=1234 \
  2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 0 ] || fail "full history: exit $status: $err"
[[ $err == *"history: cannot keep a copy in "*"(the disk is full or failed)"* ]] ||
  fail "full history: no warning: $err"
cmp -s "$work/room.old" "$work/room/savedat.BAK" || fail "full history: the backup is not the old save"
cmp -s "$work/room.old" "$work/room/savedat.tvk" && fail "full history: the save was not written"
echo "mired-cli.exe on full disks: refused, whole, nothing left; a full history only warns"
