#!/usr/bin/env bash
# Runs a Windows GUI test under Wine and photographs the display while the test holds its
# window open: the test writes C:\brisane\screens\<name>.ready when it is ready and waits for
# <name>.done. Without a display (or without ImageMagick) the test just runs.
#
#   gui_screenshot.sh <test.exe> <name> [test arguments...]   -> build/screenshots/<name>.png
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe=$1 name=$2
shift 2
if [ -z "${DISPLAY:-}" ] || ! command -v import >/dev/null; then
  exec "$root/scripts/wine" "$exe" "$@"
fi
"$root/scripts/wine" >/dev/null  # make sure the prefix exists
screens="${BRISANE_WINEPREFIX:-$root/build/wine}/drive_c/brisane/screens"
mkdir -p "$screens" "$root/build/screenshots"
rm -f "$screens/$name.ready" "$screens/$name.done"
BRISANE_SCREENSHOT="$name" "$root/scripts/wine" "$exe" "$@" &
pid=$!
for _ in $(seq 1 300); do
  [ -e "$screens/$name.ready" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
shot_rc=0
if [ -e "$screens/$name.ready" ]; then
  import -window root "$root/build/screenshots/$name.png" && echo "screenshot: build/screenshots/$name.png"
  # A shot that shows nothing fails the test that took it.
  python3 "$root/tools/blank_check.py" "$root/build/screenshots/$name.png" >&2 || shot_rc=1
fi
touch "$screens/$name.done"
wait "$pid"
rc=$?
[ $rc -ne 0 ] && exit $rc
exit $shot_rc
