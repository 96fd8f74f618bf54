#!/usr/bin/env bash
# olvex diff, text and page, on notebooks of 100 to 100,000 small cells (a base and a side
# derived from it by bench/gen_notebooks.py), timed against reading the two files.
#
#   bench/views.sh OLVEX DATA_DIR
#
# Columns: the cells; the median of OLVEX_VIEWS_RUNS runs (default 5) of `cat` reading both
# files, of `olvex diff` (text, to /dev/null) and of `olvex diff --html` (to a file); the text
# and page times per thousand cells (a steady figure is linear growth) and the page's size.
# The page draws every cell up to 500 and the changed cells and their neighbours past that.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
olvex=${1:?usage: bench/views.sh OLVEX DATA_DIR}
data=${2:?usage: bench/views.sh OLVEX DATA_DIR}
runs=${OLVEX_VIEWS_RUNS:-5}
sizes=(${OLVEX_VIEWS_SIZES:-100 1000 10000 100000})
work=$(mktemp -d)
export OLVEX_BENCH_HERE=$here
trap 'rm -rf "$work"' EXIT

for n in "${sizes[@]}"; do
  d=$data/views-$n
  [[ -s $d/current.ipynb ]] || python3 - "$d" "$n" <<'PY'
import os, random, sys
sys.path.insert(0, os.environ["OLVEX_BENCH_HERE"])
import gen_notebooks as g
out, n = sys.argv[1], int(sys.argv[2])
os.makedirs(out, exist_ok=True)
rng = random.Random(n)
base = g.make_base(rng, "cells", n)
current, _ = g.derive_sides(rng, base, small=True)
g.write_notebook(os.path.join(out, "base.ipynb"), base)
g.write_notebook(os.path.join(out, "current.ipynb"), current)
PY
done

# median CMD...: the median wall time of `runs` runs, in milliseconds.
median() {
  local times=()
  for ((r = 0; r < runs; r++)); do
    local t0=$(date +%s%N)
    "$@" >/dev/null
    times+=($((($(date +%s%N) - t0) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

printf '%8s %8s %9s %9s %10s %10s %9s\n' cells "read ms" "text ms" "page ms" "text/1000" "page/1000" "page MB"
for n in "${sizes[@]}"; do
  d=$data/views-$n
  read=$(median cat "$d/base.ipynb" "$d/current.ipynb")
  text=$(median "$olvex" diff --color=never "$d/base.ipynb" "$d/current.ipynb")
  page=$(median "$olvex" diff --html "$d/base.ipynb" "$d/current.ipynb" -o "$work/page.html")
  size=$(stat -c %s "$work/page.html")
  awk -v n="$n" -v r="$read" -v t="$text" -v p="$page" -v s="$size" \
    'BEGIN { printf "%8d %8d %9d %9d %10.1f %10.1f %9.1f\n", n, r, t, p, t * 1000 / n, p * 1000 / n, s / 1e6 }'
done
