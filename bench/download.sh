#!/usr/bin/env bash
# Download speed on loopback: our engine (under Wine) against curl (one connection) and
# aria2c (as many connections as the engine), for a 1 GiB file, once with the test server
# unthrottled and once with a per-connection limit as real download hosts have.
# Prints the times and the ratios; removes the downloaded files afterwards.
#
#   bench/download.sh [limit-bytes-per-second-per-connection]   (default 16 MiB/s)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$root"

size=$((1024 * 1024 * 1024))
limit=${1:-$((16 * 1024 * 1024))}
connections=4  # the engine's connection count (tools/downengine/download_task.cpp)

command -v aria2c >/dev/null || { echo "installing aria2"; apt-get install -y -qq aria2 >/dev/null; }
configure_and_build win64 >/dev/null
cmake --build build/win64 --target engine_cli downengine >/dev/null
export_wine_env
scripts/wine >/dev/null

work=$(mktemp -d)
wine_dir="$WINEPREFIX/drive_c/bench"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work" "$wine_dir"
}
trap cleanup EXIT
mkdir -p "$wine_dir"

python3 tools/testserver/testserver.py --port 0 --port-file "$work/port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

run_engine() {  # url -> seconds (measured inside the process, without Wine's start-up)
  local out
  out=$(scripts/wine build/win64/bin/engine_cli.exe "$1" 'C:\bench' big.bin) || { echo "engine failed" >&2; exit 1; }
  rm -f "$wine_dir"/big.bin*
  echo "$out" | tr -d '\r' | sed -n 's/.* in \([0-9.]*\) s/\1/p'
}
run_curl() {
  local t0 t1
  t0=$(now); curl -s -o "$work/big.bin" "$1"; t1=$(now)
  [ "$(stat -c %s "$work/big.bin")" -eq "$size" ] || { echo "curl: wrong size" >&2; exit 1; }
  rm -f "$work/big.bin"
  elapsed "$t0" "$t1"
}
run_aria2() {
  local t0 t1
  t0=$(now)
  aria2c -q -x "$connections" -s "$connections" -k 1M --file-allocation=none --allow-overwrite=true \
    -d "$work" -o big.bin "$1"
  t1=$(now)
  [ "$(stat -c %s "$work/big.bin")" -eq "$size" ] || { echo "aria2c: wrong size" >&2; exit 1; }
  rm -f "$work/big.bin"
  elapsed "$t0" "$t1"
}

report() {  # label url
  local e c a
  e=$(run_engine "$2"); c=$(run_curl "$2"); a=$(run_aria2 "$2")
  printf '%-28s engine %7.2f s   curl %7.2f s   aria2c %7.2f s   engine/curl %5.2f   engine/aria2c %5.2f\n' \
    "$1" "$e" "$c" "$a" "$(echo "$e / $c" | bc -l)" "$(echo "$e / $a" | bc -l)"
}

echo "1 GiB on loopback, $connections connections for the engine and aria2c (ratios: time / time, lower is faster)"
report "unthrottled" "http://127.0.0.1:$port/gen/$size/7"
report "limit $((limit / 1024 / 1024)) MiB/s per connection" "http://127.0.0.1:$port/gen/$size/7?rate=$limit"
