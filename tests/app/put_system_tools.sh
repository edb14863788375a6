#!/usr/bin/env bash
# Puts stand-ins for the system's bcdedit.exe and chkdsk.exe into the prefix's real System32
# (the 64-bit one in a 64-bit prefix) and none into SysWOW64, as on Windows, where a 32-bit
# program asking for System32 is sent to SysWOW64 and finds no boot-configuration tool there.
#
#   put_system_tools.sh <stand-in.exe>     puts them
#   put_system_tools.sh --remove           takes them away again
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/wine" >/dev/null  # the prefix exists
windows=${BRISANE_WINEPREFIX:-$root/build/wine}/drive_c/windows
for tool in bcdedit.exe chkdsk.exe; do
  rm -f "$windows/system32/$tool" "$windows/syswow64/$tool"
  [ "$1" = --remove ] || cp "$1" "$windows/system32/$tool"
done
