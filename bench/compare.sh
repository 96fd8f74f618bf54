#!/usr/bin/env bash
# The yardstick of the speed work (./dev bench compare): whole processes side by side in one run,
# on all cores and pinned to two, with the targets beside the figures.
#
#   bench/compare.sh BUILD_DIR [SET...]
#
# Writes the triples of bench/gen_notebooks.py and of the independent bench/gen_pipelines.py
# (kept between runs) into BUILD_DIR/bench-data, then bench/compare.py times, in interleaved
# rounds (A B, then B A: the shared machine's drift hits both sides), with medians and spreads:
#   - olvexmerge against git merge-file on the 1, 20 and 100 MB triples, text- and image-heavy,
#     of both generators (default sets; name others to time those instead): the bare command
#     line, and the driver line of `olvex register` (git mode) with --source-merge=in-process;
#   - the do-nothing self-merge of text-20mb against python3's three json.load and one json.dumps;
#   - olvexdiff of two 20 MB text-heavy notebooks against python3 (bench/python_diff.py:
#     json.load of both, the same diff, json.dumps of the result);
#   - olvexmerge's peak resident memory against the three inputs' bytes;
#   - growth from 1,000 to 100,000 cells (bench/growth.py), in ms per thousand cells.
# Every figure is a whole process from spawn to reap (start, loading, git children included),
# page cache warm, current file freshly copied before each run (not timed).
# Environment: OLVEX_BENCH_ROUNDS (default 5), OLVEX_BENCH_BIG_ROUNDS (inputs over 150 MB and
# growth, default 3), OLVEX_BENCH_LIMIT (seconds a command may take, default 120),
# OLVEX_BENCH_CPUS (the two cores, default 0,1); more in bench/compare.py. About 8 minutes on a
# 16-core machine; the raw rounds stay in BUILD_DIR/bench-results/compare.json.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench/compare.sh BUILD_DIR [SET...]}" && pwd)
shift
data=$build/bench-data
out=$build/bench-results
say() { printf '== %s\n' "$*" >&2; }

for program in olvexmerge olvexdiff; do
  [[ -x $build/scripts/$program ]] || { say "no $build/scripts/$program: build first (./dev build)"; exit 1; }
done
command -v git >/dev/null || { say "git is needed for git merge-file"; exit 1; }

sets=("$@")
if ((${#sets[@]} == 0)); then
  sets=(text-1mb images-1mb text-20mb images-20mb text-100mb images-100mb
        pipe-text-1mb pipe-images-1mb pipe-text-20mb pipe-images-20mb pipe-text-100mb pipe-images-100mb)
fi
ours=() pipes=()
for s in "${sets[@]}"; do
  if [[ $s == pipe-* ]]; then pipes+=("$s"); else ours+=("$s"); fi
done
# The self-merge and the diff read these sets whatever was named.
ours+=(text-20mb)
pipes+=(pipe-text-20mb)

mkdir -p "$data" "$out"
say "notebooks (kept in $data)"
python3 "$here/gen_notebooks.py" "$data" $(printf '%s\n' "${ours[@]}" | sort -u) >/dev/null
python3 "$here/gen_pipelines.py" "$data" $(printf '%s\n' "${pipes[@]}" | sort -u) >/dev/null

say "whole processes, interleaved rounds (progress: one dot a round)"
python3 "$here/compare.py" "$build" "$data" "$out" "${sets[@]}"
