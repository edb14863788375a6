#!/usr/bin/env bash
# The Windows builds of the disk tools under Wine, on image files named by a disk map inside
# the private prefix: the Win32 handle code, exit codes, refusals and the system's error words.
#   wine_tools_test.sh <bin folder>
set -euo pipefail
bin=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=${BRISANE_WINEPREFIX:-$root/build/wine}
"$root/scripts/wine"  # the prefix exists
name=disktools-test-$$
work=$WINEPREFIX/drive_c/$name
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
truncate -s 8M "$work/system.img"
truncate -s 64M "$work/stick.img"
printf '0 fixed system C:\\%s\\system.img\r\n1 removable stick.img\r\n' "$name" >"$work/disks.map"
export BRISANE_DISK_MAP="C:\\$name\\disks.map"

fail() { echo "FAIL: $*" >&2; exit 1; }
run() {  # expected-code tool args...
  local want=$1 tool=$2 rc=0
  shift 2
  "$root/scripts/wine" "$bin/$tool.exe" "$@" >"$work/out.txt" 2>"$work/err.txt" </dev/null || rc=$?
  [ "$rc" -eq "$want" ] || { cat "$work/out.txt" "$work/err.txt" >&2; fail "$tool $* gave $rc, expected $want"; }
}

run 0 gdisk 2 /del /all /y
run 0 gdisk 2 /cre /pri /sz:40 /for /q /v:EFI /END /y
run 0 bootice /device=1 /mbr /install /quiet
run 0 bootice /device=1 /partitions /activate /quiet
sfdisk -d "$work/stick.img" | grep -q 'stick.img1 : start= *49152, size= *81920, type=c, bootable' ||
  { sfdisk -d "$work/stick.img"; fail "layout written under Wine"; }
cmp -n 440 "$work/stick.img" /usr/lib/syslinux/mbr/mbr.bin || fail "MBR code"
run 2 gdisk 1 /del /all /y
grep -q 'holds the running system' "$work/err.txt" || fail "refusal text: $(cat "$work/err.txt")"
# A disk whose image is missing: the system's own words for it, and a failure code.
printf '0 fixed system C:\\%s\\system.img\r\n1 removable C:\\%s\\gone.img\r\n' "$name" "$name" >"$work/disks.map"
run 3 gdisk 2 /del /all /y
grep -qi 'cannot open the disk image.*: .*(error 2)' "$work/err.txt" || fail "no system error text: $(cat "$work/err.txt")"
echo ok
