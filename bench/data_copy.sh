#!/usr/bin/env bash
# Copies trees of small files with the personal-data copy: a tree of N files and one of 10 N
# (default N = 10000), each in turn with `cp -a` of the same tree on the host. Prints the time
# per file of each and the ratios: ours / cp shows the cost of Wine and our per-file steps,
# and (10 N per file) / (N per file) near 1 shows that no per-file work grows with the list.
#
#   bench/data_copy.sh [N]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$root"
n=${1:-10000}

configure_and_build win64 >/dev/null
cmake --build build/win64 --target data_copy_bench >/dev/null
export_wine_env
scripts/wine   # make sure the prefix exists
wineserver -p

folder="$WINEPREFIX/drive_c/copybench"
trap 'rm -rf "$folder"; wineserver -k 2>/dev/null || true' EXIT
rm -rf "$folder"

# A tree of `count` files of 100 bytes, 100 to a folder, folders two deep.
make_tree() {
  local dir=$1 count=$2
  python3 - "$dir" "$count" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "d%03d" % (i // 10000), "e%03d" % (i // 100 % 100))
    if i % 100 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "文件%06d.txt" % i), "wb") as f:
        f.write(b"x" * 100)
PY
}

now() { date +%s.%N; }
printf '%-8s %14s %14s %8s\n' files "ours ms/file" "cp ms/file" ratio
declare -A per_file
for count in "$n" $((n * 10)); do
  make_tree "$folder/src$count" "$count"
  read -r copied skipped failed ms texts < <(scripts/wine build/win64/bin/data_copy_bench.exe \
    "C:\\copybench\\src$count" "C:\\copybench\\dst$count" | tr -d '\r')
  [ "$copied" -eq "$count" ] || { echo "copied $copied of $count ($failed failed)" >&2; exit 1; }
  t0=$(now)
  cp -a "$folder/src$count" "$folder/cp$count"
  t1=$(now)
  read -r ours theirs ratio < <(awk -v ms="$ms" -v c="$count" -v a="$t0" -v b="$t1" \
    'BEGIN { printf "%.4f %.4f %.2f\n", ms / c, (b - a) * 1000 / c, (ms / c) / ((b - a) * 1000 / c) }')
  per_file[$count]=$ours
  printf '%-8s %14s %14s %8s   (%s status texts)\n' "$count" "$ours" "$theirs" "$ratio" "$texts"
  rm -rf "$folder/src$count" "$folder/dst$count" "$folder/cp$count"
done
awk -v a="${per_file[$n]}" -v b="${per_file[$((n * 10))]}" \
  'BEGIN { printf "per-file time, %s files / %s files: %.2f\n", "10N", "N", b / a }'
