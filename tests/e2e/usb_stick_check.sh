#!/usr/bin/env bash
# After a make-disk scenario: writes the run's partition folders into the stick's image
# (the file systems a user's stick would hold), checks it with the toolkit and independent
# readers, and boots it in QEMU under OVMF (as a USB stick) and under the default BIOS.
#
#   usb_stick_check.sh <run name> <native disk tools folder>
#   usb_stick_check.sh <run name> <native disk tools folder> iso
#       the image file the run left beside its description (image.iso) instead, as a CD
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$1 tools=$(cd "$2" && pwd) media=${3:-stick}
folder="${BRISANE_WINEPREFIX:-$root/build/wine}/drive_c/brisane-sim/$run"
image=$folder/stick.img
fail() { echo "FAIL: $*" >&2; exit 1; }

boot() {  # firmware marker media-arguments...
  local firmware=$1 marker=$2 args=(-m 256 -nographic -no-reboot -net none)
  shift 2
  [ "$firmware" = uefi ] && args+=(-drive if=pflash,format=raw,readonly=on,file=/usr/share/OVMF/OVMF_CODE.fd)
  timeout 150 qemu-system-x86_64 "${args[@]}" "$@" </dev/null >serial.txt 2>&1 || true
  grep -aq "$marker" serial.txt || { tail -c 2000 serial.txt >&2; fail "$firmware did not start the $media ($marker)"; }
  echo "$firmware: $marker"
}

if [ "$media" = iso ]; then
  [ -f "$folder/image.iso" ] || fail "no image.iso in $folder (did the scenario run?)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$folder/image.iso" "$work/image.iso"
  cd "$work"
  xorriso -indev image.iso -find /EFI/BOOT/BOOTX64.EFI 2>/dev/null | grep -q BOOTX64 || fail "no UEFI loader in the image"
  boot uefi BRISANE-TESTENV-UEFI-OK -cdrom image.iso
  boot bios BRISANE-TESTENV-BIOS-OK -cdrom image.iso -boot d
  exit 0
fi
[ -f "$image" ] || fail "no stick image in $folder (did the scenario run?)"
python3 "$here/sim_machine.py" writeback --run "$run"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp --sparse=always "$image" "$work/stick.img"
cd "$work"
printf '2 removable stick.img\n' >disks.map
export BRISANE_DISK_MAP=$work/disks.map

# The toolkit's own check: MBR code, an active FAT partition with boot code, the UEFI loader.
"$tools/bootice" /device=2 /check "/need=EFI/BOOT/BOOTX64.EFI;boot/bsect.bin;brisane/brs10pe.wim;brisane/made.txt" \
  >check.txt 2>&1 || { cat check.txt; fail "bootice /check"; }
# Independent readers: the table and each file system; the active one holds the marker.
cmp -n 440 stick.img /usr/lib/syslinux/mbr/mbr.bin || fail "MBR boot code is not syslinux's mbr.bin"
sfdisk -d stick.img >layout.txt
grep -q 'bootable' layout.txt || { cat layout.txt; fail "no active partition"; }
while read -r name start size; do
  if [ "$size" -le 1048576 ]; then  # fsck.fat wants the bare file system: copy the small ones out
    dd if=stick.img of=part.img bs=512 skip="$start" count="$size" status=none
    fsck.fat -n part.img >fsck.txt 2>&1 || { cat fsck.txt; fail "$name is not a clean FAT file system"; }
  else
    mdir -i "stick.img@@$((start * 512))" ::/ >/dev/null || fail "$name is not readable as FAT"
  fi
  if grep -q "^$name : .*bootable" layout.txt; then
    mtype -i "stick.img@@$((start * 512))" ::/brisane/made.txt | grep -q . ||
      fail "no marker file on the active partition $name"
  fi
done < <(sed -n 's/^\(stick.img[0-9]\) : start= *\([0-9]*\), size= *\([0-9]*\).*/\1 \2 \3/p' layout.txt)

boot uefi BRISANE-TESTENV-UEFI-OK -drive file=stick.img,format=raw,if=none,id=u -device qemu-xhci \
  -device usb-storage,drive=u
boot bios BRISANE-TESTENV-BIOS-OK -drive file=stick.img,format=raw
