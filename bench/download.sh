#!/usr/bin/env bash
# Download speed on loopback, from the test server (tools/testserver): our engine (under
# Wine, timed inside the process) against aria2c with as many connections per server as
# the engine opens at most (-x8 -s8) and curl (one connection), for a 1 GiB file, once
# unthrottled and once with a per-connection limit as real download hosts have. Then the
# engine's peak resident memory (the whole Wine process) for a 4 GiB download.
# With BRISANE_BENCH_BASELINE=<engine library>, that engine (say, one built from an earlier
# revision) runs the same downloads and the speed ratio to it is printed too.
# Prints the times and the ratios; removes the downloaded files afterwards.
#
#   bench/download.sh [limit-bytes-per-second-per-connection]   (default 16 MiB/s)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$root"

size=$((1024 * 1024 * 1024))
big=$((4 * 1024 * 1024 * 1024))
limit=${1:-$((16 * 1024 * 1024))}
connections=8  # the most the engine opens to one server (tools/downengine/connection_governor.h)

command -v aria2c >/dev/null || { echo "installing aria2"; apt-get install -y -qq aria2 >/dev/null; }
configure_and_build win64 >/dev/null
cmake --build build/win64 --target engine_cli downengine >/dev/null
export_wine_env
scripts/wine >/dev/null

work=$(mktemp -d)
wine_dir="$WINEPREFIX/drive_c/bench"
baseline_dir="$WINEPREFIX/drive_c/bench-baseline"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work" "$wine_dir" "$baseline_dir"
}
trap cleanup EXIT
mkdir -p "$wine_dir"
baseline=""
if [ -n "${BRISANE_BENCH_BASELINE:-}" ]; then
  mkdir -p "$baseline_dir"
  cp "$BRISANE_BENCH_BASELINE" "$baseline_dir/engine.dll"
  baseline='C:\bench-baseline\engine.dll'
fi

python3 tools/testserver/testserver.py --port 0 --port-file "$work/port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "$1 / $2" | bc -l; }

engine_line=""
run_engine() {  # url [library] -> seconds (measured inside the process, without Wine's start-up)
  engine_line=$(scripts/wine build/win64/bin/engine_cli.exe "$1" 'C:\bench' big.bin ${2:+"$2"} | tr -d '\r') ||
    { echo "engine failed" >&2; exit 1; }
  rm -f "$wine_dir"/big.bin*
  echo "$engine_line" | sed -n 's/.* in \([0-9.]*\) s.*/\1/p'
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
  local e c a b=""
  e=$(run_engine "$2"); c=$(run_curl "$2"); a=$(run_aria2 "$2")
  printf '%-30s engine %6.2f s  curl %6.2f s  aria2c -x%d %6.2f s   speed engine/curl %5.2f  engine/aria2c %5.2f' \
    "$1" "$e" "$c" "$connections" "$a" "$(ratio "$c" "$e")" "$(ratio "$a" "$e")"
  if [ -n "$baseline" ]; then
    b=$(run_engine "$2" "$baseline")
    printf '  baseline %6.2f s  engine/baseline %5.2f' "$b" "$(ratio "$b" "$e")"
  fi
  echo
}

echo "1 GiB on loopback (speed ratios: higher is faster for the engine)"
report "unthrottled" "http://127.0.0.1:$port/gen/$size/7"
report "limit $((limit / 1024 / 1024)) MiB/s per connection" "http://127.0.0.1:$port/gen/$size/7?rate=$limit"
run_engine "http://127.0.0.1:$port/gen/$big/8" >/dev/null
echo "4 GiB unthrottled: $(echo "$engine_line" | sed -n 's/.*in \([0-9.]*\) s, peak resident \([0-9.]*\) MiB/\1 s, engine peak resident \2 MiB (whole process)/p')"
