#!/usr/bin/env bash
# A demo catalogue on loopback for scripts/run: small sample images and installer
# environments, a catalogue written by catalogue-builder, the test server serving them,
# and the program's optional settings file pointing at that catalogue.
# Every item is checked strictly against the digest the builder writes.
#
#   demo.sh start <state-dir> <program-dir>   prints the catalogue address
#   demo.sh stop <state-dir> <program-dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
state=$2
program_dir=$3
settings="$program_dir/brisane.ini"

case "$1" in
  start)
    mkdir -p "$state/files"
    if [ ! -f "$root/build/native/build.ninja" ]; then
      # configured as scripts/lib.sh does, so that scripts/test later finds the tree it expects
      cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRISANE_SANITIZE=ON >/dev/null
    fi
    cmake --build "$root/build/native" --target catalogue-builder disktools_testenv packtool >/dev/null
    files="$state/files"
    # Every sample is at least 5 MiB: the program takes a smaller download as damaged.
    make_sample() {  # name size-in-KiB
      [ "$(stat -c %s "$files/$1" 2>/dev/null || echo 0)" -eq "$(($2 * 1024))" ] ||
        head -c "$(($2 * 1024))" /dev/urandom >"$files/$1"
    }
    make_sample win10_x64.iso 8192
    make_sample win7_x64.iso 6144
    make_sample win11_x64.iso 6144
    # The installer environments are the test environment (docs/usb-tools.md), so that a made
    # stick or image file starts and prints its marker; a filler file makes them 6 MiB.
    if [ ! -f "$files/brs10pe.wim" ]; then
      testenv="$root/build/native/tools/disktools/testenv"
      rm -rf "$state/env" && cp -r "$testenv/testenv" "$state/env"
      head -c $((6 * 1024 * 1024)) /dev/urandom >"$state/env/filler.bin"
      "$root/build/native/tools/disktools/packtool" /pack "$state/env" "$files/brs10pe.wim" >/dev/null
    fi
    for pe in 7pe 8pe; do cp -n "$files/brs10pe.wim" "$files/brs$pe.wim"; done
    # The images come at a modest rate per connection, so a download can be watched and
    # paused; every environment's first address is gone, so the next one is used.
    cat >"$state/catalogue.txt" <<'DESC'
[image win10_x64]
title = Windows 10 专业版 64位（演示）
family = win10
kind = x64
cats = zhuangji,chunjing
desc = 本地演示镜像，由测试服务器提供。
info1 = 演示
info2 = 8 MB
file = win10_x64.iso
addresses = {base}win10_x64.iso?rate=400000

[image win11_x64]
title = Windows 11 家庭版 64位（演示）
family = win11
kind = x64
cats = guanfang
desc = 本地演示镜像。
file = win11_x64.iso
addresses = {base}win11_x64.iso?rate=400000

[image win7_x64]
title = Windows 7 旗舰版 64位（演示）
family = win7
kind = x64
cats = zhuangji,mini
desc = 本地演示镜像。
file = win7_x64.iso
addresses = {base}win7_x64.iso?rate=400000

[pe 7pe]
file = brs7pe.wim
addresses = {base}gone/brs7pe.wim | main
[pe 8pe]
file = brs8pe.wim
addresses = {base}gone/brs8pe.wim | main
[pe 10pe]
file = brs10pe.wim
addresses = {base}gone/brs10pe.wim | main

[options]
retry = 20
tabs = zgpm,1111
DESC
    "$here/fixture.sh" start "$state" --root "$files"
    port=$(cat "$state/testserver.port")
    "$root/build/native/tools/catalogue-builder/catalogue-builder" --dir "$files" \
      --base-url "http://127.0.0.1:$port/" --out "$files/catalogue.ini" "$state/catalogue.txt" >/dev/null
    url="http://127.0.0.1:$port/catalogue.ini"
    mkdir -p "$program_dir"
    printf '[Catalogue]\r\nUrl1=%s\r\n' "$url" >"$settings"
    echo "$url" ;;
  stop)
    "$here/fixture.sh" stop "$state"
    # Also the copy scripts/wine mirrored onto the prefix's C: drive.
    rm -f "$settings" "${WINEPREFIX:-$root/build/wine}/drive_c/brisane/bin/brisane.ini" ;;
esac
