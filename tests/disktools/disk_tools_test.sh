#!/usr/bin/env bash
# The disk tools on image files, checked with independent readers (sfdisk, fsck.fat, mtools,
# xorriso) and by booting the made disk and ISO in QEMU.
#   disk_tools_test.sh <tool folder> <test environment folder> <case>
set -euo pipefail
tools=$1 env=$2 case=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export BRISANE_DISK_MAP=$work/disks.map
# Windows disk 0 holds the system, disk 1 is a fixed data disk, disk 2 the stick.
truncate -s 8M system.img
truncate -s 8M data.img
truncate -s 64M stick.img
cat >disks.map <<MAP
# number kind [system] image
0 fixed system system.img
1 fixed data.img
2 removable stick.img
letter E: 2 1
MAP

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_rc() {  # expected command...
  local want=$1 rc=0
  shift
  "$@" >out.txt 2>err.txt || rc=$?
  [ "$rc" -eq "$want" ] || { cat out.txt err.txt >&2; fail "$* gave $rc, expected $want"; }
}
# The bytes of partition N of an image, for readers that want a bare file system.
partition() {  # image number output
  local start size
  read -r start size < <(sfdisk -d "$1" | sed -n "s/^$1$2 : start= *\([0-9]*\), size= *\([0-9]*\).*/\1 \2/p")
  [ -n "$start" ] || fail "no partition $2 in $1"
  dd if="$1" of="$3" bs=512 skip="$start" count="$size" status=none
}
label_of() { mlabel -i "$1" -s :: | sed 's/^ *Volume label is //; s/ *$//'; }

# The stick as the USB flows make it: wipe, boot partition at the end, data partition,
# MBR code, environment files and boot sector, active boot partition.
make_stick() {
  expect_rc 0 "$tools/gdisk" 3 /del /all /y
  expect_rc 0 "$tools/gdisk" 3 /cre /pri /sz:40 /for /q /v:EFI /END /y
  expect_rc 0 "$tools/gdisk" 3 /cre /pri /sz:0 /for /q /v:DATA /y
  expect_rc 0 "$tools/bootice" /device=2 /mbr /install /quiet
  expect_rc 0 "$tools/packtool" /pack "$env" env.bpk
  expect_rc 0 "$tools/imgtool" /apply env.bpk disk:2:1
  grep -q '^\.\{20\}$' out.txt || fail "imgtool printed no 20 dots: $(cat out.txt)"
  expect_rc 0 "$tools/imgtool" /bootsect env.bpk E:
  expect_rc 0 "$tools/bootice" /device=2 /partitions /activate /quiet
}

boot() {  # firmware media file marker
  local firmware=$1 media=$2 file=$3 marker=$4 args=(-m 256 -nographic -no-reboot -net none)
  [ "$firmware" = uefi ] && args+=(-drive if=pflash,format=raw,readonly=on,file=/usr/share/OVMF/OVMF_CODE.fd)
  if [ "$media" = disk ] && [ "$firmware" = uefi ]; then
    args+=(-drive "file=$file,format=raw,if=none,id=u" -device qemu-xhci -device usb-storage,drive=u)
  elif [ "$media" = disk ]; then
    args+=(-drive "file=$file,format=raw")
  else
    args+=(-cdrom "$file" -boot d)
  fi
  timeout 150 qemu-system-x86_64 "${args[@]}" </dev/null >serial.txt 2>&1 || true
  grep -aq "$marker" serial.txt || { tail -c 2000 serial.txt >&2; fail "$firmware did not start the $media ($marker)"; }
}

case $case in
layout)
  make_stick
  sfdisk -d stick.img >layout.txt
  # Entry 1: the 40 MB boot partition at the end, active, FAT32; entry 2: the rest from 1 MiB.
  grep -q 'stick.img1 : start= *49152, size= *81920, type=c, bootable' layout.txt || { cat layout.txt; fail "boot partition"; }
  grep -q 'stick.img2 : start= *2048, size= *47104, type=6$' layout.txt || { cat layout.txt; fail "data partition"; }
  cmp -n 440 stick.img /usr/lib/syslinux/mbr/mbr.bin || fail "MBR boot code is not syslinux's mbr.bin"
  partition stick.img 1 boot.img
  partition stick.img 2 data.img
  fsck.fat -n boot.img || fail "boot partition not clean"
  fsck.fat -n data.img || fail "data partition not clean"
  [ "$(label_of boot.img)" = EFI ] || fail "boot label: $(label_of boot.img)"
  [ "$(label_of data.img)" = DATA ] || fail "data label: $(label_of data.img)"
  mcopy -i boot.img ::/EFI/BOOT/BOOTX64.EFI loader.efi
  cmp loader.efi "$env/EFI/BOOT/BOOTX64.EFI" || fail "loader differs"
  # The boot sector carries the environment's code and still the partition's BPB.
  cmp <(dd if=boot.img bs=1 skip=90 count=420 status=none) <(dd if="$env/boot/bsect.bin" bs=1 skip=90 count=420 status=none) ||
    fail "boot code not installed"
  cmp <(dd if=boot.img bs=512 count=1 status=none) <(dd if=boot.img bs=512 skip=6 count=1 status=none) ||
    fail "backup boot sector differs"
  expect_rc 0 "$tools/bootice" /device=2 /check /need=boot/bsect.bin
  grep -q 'the disk can start' out.txt || fail "check: $(cat out.txt)"
  # The tools-menu repair: back to one plain partition over the whole stick.
  expect_rc 0 "$tools/gdisk" 3 /restore /v:USB /y
  sfdisk -d stick.img | grep -q 'stick.img1 : start= *2048, size= *129024, type=c, bootable' || fail "restore layout"
  [ "$(sfdisk -d stick.img | grep -c '^stick.img')" -eq 1 ] || fail "restore left more than one partition"
  partition stick.img 1 plain.img
  fsck.fat -n plain.img || fail "restored partition not clean"
  [ "$(label_of plain.img)" = USB ] || fail "restored label"
  expect_rc 3 "$tools/bootice" /device=2 /check
  grep -q 'no partition holds \\EFI\\BOOT\\BOOTX64.EFI' out.txt || fail "check missed the loader: $(cat out.txt)"
  ;;
scheme2)
  # One boot partition holding everything (the second scheme's shape), then a raw image write.
  expect_rc 0 "$tools/gdisk" 3 /del /all /y
  expect_rc 0 "$tools/gdisk" 3 /cre /pri /sz:50 /for /q /v:EFI /END /y
  expect_rc 0 "$tools/bootice" /device=2 /partitions /activate /quiet
  sfdisk -d stick.img | grep -q 'stick.img1 : start= *28672, size= *102400, type=c, bootable' || fail "scheme 2 layout"
  # A stale GPT goes with the delete.
  printf 'EFI PART' | dd of=stick.img bs=512 seek=1 conv=notrunc status=none
  printf 'EFI PART' | dd of=stick.img bs=512 seek=131071 conv=notrunc status=none
  expect_rc 0 "$tools/gdisk" 3 /del /all /y
  ! grep -q 'EFI PART' stick.img || fail "a GPT header survived the delete"
  # Twice the delete leaves an empty table; creating more than the free space fails.
  expect_rc 0 "$tools/gdisk" 3 /del /all /y
  [ -z "$(sfdisk -d stick.img | grep '^stick.img')" ] || fail "delete left partitions"
  expect_rc 3 "$tools/gdisk" 3 /cre /pri /sz:900 /for /q /v:EFI /END /y
  grep -q '900 MB were asked for' err.txt || fail "no-space message: $(cat err.txt)"
  truncate -s 8M raw.img
  printf 'BRISANE-RAW' | dd of=raw.img conv=notrunc status=none
  expect_rc 0 "$tools/imgtool" /write raw.img /disk=2
  cmp -n 8388608 raw.img stick.img || fail "raw image not written"
  ;;
refusal)
  for img in system.img data.img; do md5sum "$img" >>before.txt; done
  expect_rc 2 "$tools/gdisk" 1 /del /all /y
  grep -q 'holds the running system' err.txt || fail "system refusal text: $(cat err.txt)"
  expect_rc 2 "$tools/gdisk" 1 /del /all /y /force  # never the system disk, even when forced
  expect_rc 2 "$tools/bootice" /device=0 /partitions /activate /quiet
  expect_rc 2 "$tools/bootice" /device=0 /mbr /install /quiet
  expect_rc 2 "$tools/imgtool" /write stick.img /disk=0 /force
  expect_rc 2 "$tools/gdisk" 2 /cre /pri /sz:4 /for /y
  grep -q 'not a removable disk' err.txt || fail "fixed refusal text: $(cat err.txt)"
  md5sum -c --quiet before.txt || fail "a refused disk was changed"
  expect_rc 0 "$tools/gdisk" 2 /cre /pri /sz:4 /for /y /force
  expect_rc 0 "$tools/gdisk" 1 /list  # reading is harmless
  expect_rc 3 "$tools/gdisk" 9 /del /all /y
  grep -q 'there is no disk 8' err.txt || fail "missing disk text: $(cat err.txt)"
  expect_rc 1 "$tools/gdisk" 3 /del /all  # no /y
  BRISANE_DISK_MAP=$work/none.map expect_rc 3 "$tools/gdisk" 3 /del /all /y
  ;;
iso)
  mkdir stage
  cp -r "$env/." stage/
  printf 'data\n' >"stage/安装说明 long name.txt"
  expect_rc 0 "$tools/isotool" stage "Brisane USB" image.iso
  xorriso -indev image.iso -report_el_torito plain >report.txt 2>&1
  grep -Eq 'El Torito boot img : +1 +BIOS +y +none' report.txt || { cat report.txt; fail "BIOS entry"; }
  grep -Eq 'El Torito boot img : +2 +UEFI +y +none' report.txt || { cat report.txt; fail "UEFI entry"; }
  grep -q 'El Torito img path :   1  /boot/bsect.bin' report.txt || { cat report.txt; fail "BIOS image path"; }
  osirrox -indev image.iso -extract / out >/dev/null 2>&1
  cmp out/EFI/BOOT/BOOTX64.EFI "$env/EFI/BOOT/BOOTX64.EFI" || fail "loader in the ISO differs"
  cmp "out/安装说明 long name.txt" "stage/安装说明 long name.txt" || fail "Joliet name lost"
  ;;
burn)
  # The writing tool's way: a stick made from the ISO image starts like the image.
  mkdir stage
  cp -r "$env/." stage/
  printf 'data\n' >"stage/安装说明 long name.txt"
  expect_rc 0 "$tools/isotool" stage BRISANE image.iso
  expect_rc 0 "$tools/imgtool" /burn image.iso /disk=2
  sfdisk -d stick.img | grep -q 'stick.img1 : start= *2048, size= *129024, type=c, bootable' || { sfdisk -d stick.img; fail "burn layout"; }
  [ "$(sfdisk -d stick.img | grep -c '^stick.img')" -eq 1 ] || fail "burn made more than one partition"
  partition stick.img 1 part.img
  fsck.fat -n part.img || fail "burned partition not clean"
  mcopy -i part.img "::/安装说明 long name.txt" copied.txt
  cmp copied.txt "stage/安装说明 long name.txt" || fail "long name lost on the stick"
  expect_rc 0 "$tools/bootice" /device=2 /check /need=boot/bsect.bin
  boot bios disk stick.img BRISANE-TESTENV-BIOS-OK
  # A raw disk image goes on as it is.
  truncate -s 4M raw.img
  printf 'BRISANE-RAW' | dd of=raw.img conv=notrunc status=none
  expect_rc 0 "$tools/imgtool" /burn raw.img /disk=2
  cmp -n 4194304 raw.img stick.img || fail "raw image not written"
  ;;
boot-disk-bios | boot-disk-uefi)
  make_stick
  boot "${case#boot-disk-}" disk stick.img "BRISANE-TESTENV-$(echo "${case#boot-disk-}" | tr a-z A-Z)-OK"
  ;;
boot-iso-bios | boot-iso-uefi)
  expect_rc 0 "$tools/isotool" "$env" BRISANE image.iso
  boot "${case#boot-iso-}" iso image.iso "BRISANE-TESTENV-$(echo "${case#boot-iso-}" | tr a-z A-Z)-OK"
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "ok: $case"
