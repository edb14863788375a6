#!/usr/bin/env bash
# Times FileMd5Hex on a 1 GiB file against md5sum on the same file, in turns, and prints the
# ratio of each pair. The file lives on the Wine prefix's C: drive and is deleted afterwards.
#
#   bench/md5.sh [runs]        (default 3 pairs; the page cache is warmed first)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$root"
runs=${1:-3}

configure_and_build win64 >/dev/null
cmake --build build/win64 --target md5_file_bench >/dev/null
export_wine_env
scripts/wine   # make sure the prefix exists
wineserver -p  # one wineserver for every run, so process starts stay cheap

folder="$WINEPREFIX/drive_c/md5bench"
file="$folder/one_gib.bin"
mkdir -p "$folder"
trap 'rm -rf "$folder"; wineserver -k 2>/dev/null || true' EXIT
head -c $((1 << 30)) /dev/urandom >"$file"
cat "$file" >/dev/null   # both sides read from the page cache

now() { date +%s.%N; }
expected=$(md5sum "$file" | cut -d' ' -f1)
scripts/wine build/win64/bin/md5_file_bench.exe 'C:\md5bench\one_gib.bin' >/dev/null  # warm-up

printf '%-5s %12s %12s %12s %8s\n' run "FileMd5Hex s" "(in-proc s)" "md5sum s" ratio
ratios=()
for i in $(seq 1 "$runs"); do
  t0=$(now)
  read -r digest ms < <(scripts/wine build/win64/bin/md5_file_bench.exe 'C:\md5bench\one_gib.bin' | tr -d '\r')
  t1=$(now)
  md5sum "$file" >/dev/null
  t2=$(now)
  if [ "${digest,,}" != "$expected" ]; then
    echo "digest mismatch: FileMd5Hex $digest, md5sum $expected" >&2
    exit 1
  fi
  read -r ours inproc theirs ratio < <(awk -v a="$t0" -v b="$t1" -v c="$t2" -v ms="$ms" \
    'BEGIN { printf "%.3f %.3f %.3f %.3f\n", b - a, ms / 1000, c - b, (b - a) / (c - b) }')
  ratios+=("$ratio")
  printf '%-5s %12.2f %12.2f %12.2f %8.2f\n' "$i" "$ours" "$inproc" "$theirs" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
printf 'median ratio FileMd5Hex / md5sum: %.2f (digests agree: %s)\n' "$median" "$expected"
