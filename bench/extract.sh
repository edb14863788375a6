#!/usr/bin/env bash
# Start-up tool extraction: our 7z library (under Wine, timed inside the process) against
# `7zz x` of the same archive (native, whole process), on the built tool package and on a
# bigger generated package (about 80 MB of mixed files) made with the same 7zz settings, once
# solid and once with a folder per file; and
# against the floor: the same unpacked tree written in the same Wine with plain
# CreateDirectory/CreateFile/WriteFile calls from memory (what file creation alone costs there).
# Also shown: our decoding and checking alone (no files written; with several folders every
# other one decodes on a second thread, the rest on the thread that writes), and the processor
# time of our extraction and of the floor (steadier than the clock when loaded). The decoding's
# own inner loop is best compared natively: the package's folders through our inflater and zlib.
#
#   bench/extract.sh [runs]     (default 3 runs each; prints the medians and the ratio)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"
runs=${1:-3}
build=$root/build/win64
cmake --build "$build" --target p7zbench p7zlib brisane_payloads >/dev/null
export_wine_env
"$root/scripts/wine" >/dev/null  # the prefix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_c="$WINEPREFIX/drive_c/brisane/bench"
rm -rf "$bench_c" && mkdir -p "$bench_c"

# The bigger package: compressible text, incompressible data, many small files, nested folders.
python3 - "$work/big" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(2052)
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(3000)]
def text(n):
    out, size = [], 0
    while size < n:
        w = rng.choice(words); out.append(w); size += len(w) + 1
    return (' '.join(out)[:n]).encode()
def put(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f: f.write(data)
for i in range(6): put(f'images/disk{i}.bin', os.urandom(6 << 20))           # 36 MB incompressible
for i in range(8): put(f'docs/manual{i}.txt', text(4 << 20))                 # 32 MB text
for i in range(2000): put(f'small/{i // 100}/f{i}.dat', text(rng.randint(100, 12000)))  # ~12 MB small files
PY
(cd "$work/big" && 7zz a -bd -bso0 -bsp0 -m0=Deflate -mf=off -mhc=off "$work/big.7z" .)
# The same files without solid blocks: one folder, and so one decoder, per file.
(cd "$work/big" && 7zz a -bd -bso0 -bsp0 -m0=Deflate -mf=off -mhc=off -ms=off "$work/big-nonsolid.7z" .)
cp "$build/payloads/tools.7z" "$work/tools.7z"
cp "$work/tools.7z" "$work/big.7z" "$work/big-nonsolid.7z" "$bench_c/"

field() { grep -o "$1=[0-9.]*" <<<"$2" | head -1 | cut -d= -f2; }  # name, driver output
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

measure() {  # archive name -> "ours_ms 7zz_ms floor_ms decode_ms ours_cpu_ms floor_cpu_ms"
  local name=$1 ours=() peer=() floor=() decode=() ours_cpu=() floor_cpu=() i out t0 t1
  rm -rf "$bench_c/src" && 7zz x -bd -bso0 -bsp0 -y -o"$bench_c/src" "$work/$name"
  for i in $(seq 1 "$runs"); do
    rm -rf "$bench_c/out" "$work/out"
    out=$("$root/scripts/wine" "$build/bin/p7zbench.exe" file "C:\\brisane\\bench\\$name" 'C:\brisane\bench\out')
    ours+=("$(field ms "$out")") ours_cpu+=("$(field cpu "$out")")
    rm -rf "$bench_c/out"
    out=$("$root/scripts/wine" "$build/bin/p7zbench.exe" floor 'C:\brisane\bench\src' 'C:\brisane\bench\out')
    floor+=("$(field ms "$out")") floor_cpu+=("$(field cpu "$out")")
    out=$("$root/scripts/wine" "$build/bin/p7zbench.exe" decode "C:\\brisane\\bench\\$name")
    decode+=("$(field ms "$out")")
    t0=$(date +%s%N)
    7zz x -bd -bso0 -bsp0 -y -o"$work/out" "$work/$name"
    t1=$(date +%s%N)
    peer+=("$(( (t1 - t0) / 1000000 ))")
  done
  rm -rf "$bench_c/src" "$bench_c/out"
  local list
  for list in ours peer floor decode ours_cpu floor_cpu; do
    local -n values=$list
    printf '%s ' "$(printf '%s\n' "${values[@]}" | median)"
  done
  echo
}

startup=()
for i in $(seq 1 "$runs"); do
  rm -rf "$bench_c/startup"
  out=$("$root/scripts/wine" "$build/bin/p7zbench.exe" startup 'C:\brisane\bench\startup')
  startup+=("$(sed -n 's/^ms=//p' <<<"$out" | tr -d '\r')")
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf '%-16s %9s %8s %8s %8s %9s %7s %9s %8s %8s\n' archive size ours_ms 7zz_x_ms floor_ms decode_ms vs_7zz vs_floor cpu_ours cpu_floor
for name in tools.7z big.7z big-nonsolid.7z; do
  read -r ours peer floor decode ours_cpu floor_cpu < <(measure "$name")
  size=$(stat -c %s "$work/$name")
  printf '%-16s %9s %8s %8s %8s %9s %7s %9s %8s %8s\n' "$name" "$size" "$ours" "$peer" "$floor" "$decode" \
    "$(ratio "$ours" "$peer")" "$(ratio "$ours" "$floor")" "$ours_cpu" "$floor_cpu"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)" 
printf 'start-up path (decipher library and package, write library, extract, delete): %s ms median\n' \
  "$(printf '%s\n' "${startup[@]}" | median)"
rm -rf "$bench_c"
