#!/usr/bin/env bash
# Runs every benchmark against the build in BUILD_DIR and prints the figures (./dev bench).
#
#   bench/run.sh BUILD_DIR [SET...]
#
# 1. generates the notebook triples (bench/gen_notebooks.py; kept between runs) into
#    BUILD_DIR/bench-data, 2. runs the Google benchmarks of the JSON core and of the engines,
# 3. times python3's json.load + json.dumps on the same files, 4. times the whole olvexmerge
#    process against git merge-file and cat with hyperfine, and measures its peak memory,
# 5. prints the tables. Raw results stay in BUILD_DIR/bench-results.
# Environment: OLVEX_BENCH_REPS (Google Benchmark repetitions, default 5), OLVEX_BENCH_RUNS
# (hyperfine runs, default 5; 3 on sets over 100 MB).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [SET...]}" && pwd)
shift
data=$build/bench-data
out=$build/bench-results
reps=${OLVEX_BENCH_REPS:-5}
runs=${OLVEX_BENCH_RUNS:-5}
say() { printf '== %s\n' "$*" >&2; }

mkdir -p "$data" "$out"
rm -f "$out"/*.json "$out"/memory.txt

say "notebooks (kept in $data)"
python3 "$here/gen_notebooks.py" "$data" "$@" >/dev/null
sets=("$@")
if ((${#sets[@]} == 0)); then mapfile -t sets < <(python3 "$here/gen_notebooks.py" --list); fi
# The benchmark programs take every set under their data folder: give them the chosen ones.
sel=$out/sets
rm -rf "$sel" && mkdir -p "$sel"
for s in "${sets[@]}"; do ln -s "$data/$s" "$sel/$s"; done

gflags=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true
        --benchmark_min_time=0.2 --benchmark_out_format=json)
if [[ -x $build/bench/json_bench ]]; then
  say "JSON core (Google Benchmark, $reps repetitions)"
  "$build/bench/json_bench" "$sel" "${gflags[@]}" --benchmark_out="$out/json_bench.json"
else
  say "no $build/bench/json_bench (Google Benchmark missing?): skipping the JSON benchmarks"
fi
if [[ -x $build/bench/engine_bench ]]; then
  say "engines (Google Benchmark, 3 repetitions)"
  "$build/bench/engine_bench" "$sel" "${gflags[@]/--benchmark_repetitions=$reps/--benchmark_repetitions=3}" \
    --benchmark_out="$out/engine_bench.json"
fi

say "python3 json.load + json.dumps on the same files"
python3 "$here/python_json.py" "$sel" "$out/python.json"

merge=$build/scripts/olvexmerge
if [[ -x $merge ]] && command -v hyperfine >/dev/null; then
  say "whole process: olvexmerge vs git merge-file vs cat (hyperfine)"
  work=$out/work
  mkdir -p "$work"
  for s in "${sets[@]}"; do
    d=$data/$s
    n=$runs
    inputs=$(($(stat -c %s "$d/base.ipynb") + $(stat -c %s "$d/current.ipynb") + $(stat -c %s "$d/incoming.ipynb")))
    ((inputs > 100000000)) && ((n > 3)) && n=3
    # Each command gets a fresh copy of the current version (--prepare), as git gives the driver.
    hyperfine --style basic --warmup 1 --runs "$n" -i --export-json "$out/hyperfine-$s.json" \
      --prepare "cp '$d/current.ipynb' '$work/current.ipynb'" \
      -n olvexmerge "'$merge' --base-file '$d/base.ipynb' --current-file '$work/current.ipynb' --incoming-file '$d/incoming.ipynb' --file-path notebook.ipynb" \
      -n "git merge-file" "git merge-file '$work/current.ipynb' '$d/base.ipynb' '$d/incoming.ipynb'" \
      -n cat "cat '$d/base.ipynb' '$d/incoming.ipynb' >/dev/null && cat '$d/current.ipynb' >'$work/current.ipynb'" \
      >/dev/null
    cp "$d/current.ipynb" "$work/current.ipynb"
    rss=$(/usr/bin/time -v "$merge" --base-file "$d/base.ipynb" --current-file "$work/current.ipynb" \
            --incoming-file "$d/incoming.ipynb" --file-path notebook.ipynb 2>&1 >/dev/null |
          awk -F': ' '/Maximum resident set size/ {print $2}')
    echo "$s ${rss:-0} $inputs" >>"$out/memory.txt"
    printf '  %-14s done\n' "$s" >&2
  done
  rm -rf "$work"
else
  say "no olvexmerge in $build or no hyperfine: skipping the whole-process comparison"
fi

python3 "$here/summary.py" "$out"
