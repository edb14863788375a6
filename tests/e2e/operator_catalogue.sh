#!/usr/bin/env bash
# An operator's catalogue end to end (a ctest entry): sample files, a protected catalogue
# built by catalogue-builder from operator/description.txt, the loopback test server serving
# them (ranges on), and the simulated UEFI laptop pointed at it with the catalogue's password
# as its INI password, running with the ANSI code page of Simplified Chinese Windows (936).
#
#   operator_catalogue.sh <run name> <scenario.exe> [arguments...]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$1 exe=$2
shift 2
password='运营目录2024'
"$root/scripts/wine" >/dev/null || exit 1  # the prefix exists
prefix=${BRISANE_WINEPREFIX:-$root/build/wine}
# The served files lie in the prefix, so the scenario can compare what it downloaded.
state="$prefix/drive_c/brisane-operator/$run"
rm -rf "$state" && mkdir -p "$state/files"
for f in win10_x64.iso:6 win7_x64.iso:5 brs7pe.wim:5 brs10pe.wim:5; do
  head -c "$((${f#*:} * 1024 * 1024))" /dev/urandom >"$state/files/${f%:*}"
done
builder="$root/build/native/tools/catalogue-builder/catalogue-builder"
[ -f "$root/build/native/build.ninja" ] ||
  cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build/native" --target catalogue-builder >/dev/null || exit 1
"$root/tools/testserver/fixture.sh" start "$state" --root "$state/files" || exit 1
url="http://127.0.0.1:$(cat "$state/testserver.port")"
"$builder" --dir "$state/files" --base-url "$url/" --password "$password" --encoding GBK \
  --out "$state/files/catalogue.ini" "$here/operator/description.txt" || {
  "$root/tools/testserver/fixture.sh" stop "$state"
  exit 1
}
description=$(python3 "$here/sim_machine.py" prepare --machine uefi-laptop --run "$run" \
  --catalogue-url "$url/catalogue.ini" --ini-password "$password") || exit 1
BRISANE_WINE_LOCALE=zh_CN.UTF-8 BRISANE_SIM_MACHINE="$description" \
  BRISANE_OPERATOR_FILES="C:\\brisane-operator\\$run\\files" "$root/scripts/wine" "$exe" "$@"
rc=$?
python3 "$here/sim_machine.py" clean --run "$run"
"$root/tools/testserver/fixture.sh" stop "$state"
[ "$rc" -ne 0 ] || rm -rf "$state"
exit "$rc"
