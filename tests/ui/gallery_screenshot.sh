#!/usr/bin/env bash
# Runs the control gallery under Wine on the current X display and keeps screenshots of it
# (and of a message box over it) in <out-dir>. Needs DISPLAY (scripts/test provides Xvfb).
#   gallery_screenshot.sh <source-root> <ui_gallery.exe> <out-dir>
set -euo pipefail
root=$1 exe=$2 out=$3
[ -n "${DISPLAY:-}" ] || { echo "gallery_screenshot.sh: no X display (DISPLAY)" >&2; exit 1; }
mkdir -p "$out"
export WINEPREFIX=${BRISANE_WINEPREFIX:-$root/build/wine}
marker="$WINEPREFIX/drive_c/brisane/bin/gallery.ready"

shoot() {  # name, gallery arguments...
  local name=$1; shift
  rm -f "$marker"
  "$root/scripts/wine" "$exe" --seconds 8 "$@" &
  local pid=$! i
  for i in $(seq 1 240); do
    [ -f "$marker" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "gallery ended early" >&2; return 1; }
    sleep 0.25
  done
  [ -f "$marker" ] || { echo "gallery did not come up" >&2; kill "$pid"; return 1; }
  # Hover the system image button so its hover picture shows.
  xdotool mousemove 850 300 2>/dev/null || true
  sleep 2
  import -window root "PNG24:$out/$name.png"  # RGB: a palette PNG is not read by every checker
  wait "$pid" || true
  [ -s "$out/$name.png" ] && python3 "$root/tools/blank_check.py" "$out/$name.png"
}

shoot ui_controls
shoot ui_message_box --msgbox
shoot ui_message_box_long_title --long-msgbox
echo "screenshots: $out/ui_controls.png $out/ui_message_box.png $out/ui_message_box_long_title.png"
