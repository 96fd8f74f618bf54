#!/usr/bin/env bash
# Whole-process merge time against the number of cells: linear growth shows as a steady time
# per thousand cells.
#
#   bench/growth.sh OLVEXMERGE DATA_DIR [KIND...]     (KIND: incoming-all both-all mixed)
#
# Triples are written by bench/growth.py into DATA_DIR and kept. Each merge runs on a fresh
# copy of the current version; the best of OLVEX_GROWTH_RUNS (default 3) is printed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
merge=${1:?usage: bench/growth.sh OLVEXMERGE DATA_DIR [KIND...]}
data=${2:?usage: bench/growth.sh OLVEXMERGE DATA_DIR [KIND...]}
shift 2
kinds=("$@")
((${#kinds[@]})) || kinds=(incoming-all both-all mixed)
runs=${OLVEX_GROWTH_RUNS:-3}
sizes=(${OLVEX_GROWTH_SIZES:-1000 5000 20000 100000})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-14s %8s %10s %16s\n' kind cells ms "ms/1000 cells"
for kind in "${kinds[@]}"; do
  for n in "${sizes[@]}"; do
    d=$(python3 "$here/growth.py" "$data" "$kind" "$n")
    best=
    for ((r = 0; r < runs; r++)); do
      cp "$d/current.ipynb" "$work/current.ipynb"
      t0=$(date +%s%N)
      "$merge" --base-file "$d/base.ipynb" --current-file "$work/current.ipynb" \
        --incoming-file "$d/incoming.ipynb" --file-path notebook.ipynb
      ms=$((($(date +%s%N) - t0) / 1000000))
      [[ -z $best || $ms -lt $best ]] && best=$ms
    done
    awk -v k="$kind" -v n="$n" -v ms="$best" 'BEGIN { printf "%-14s %8d %10d %16.1f\n", k, n, ms, ms * 1000 / n }'
  done
done
