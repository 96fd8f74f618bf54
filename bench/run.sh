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
# (hyperfine runs, default 5; fewer on big or slow sets), OLVEX_BENCH_LIMIT (seconds that one
# merge may take, default 120: a set whose merge takes longer is reported, not timed).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [SET...]}" && pwd)
shift
data=$build/bench-data
out=$build/bench-results
reps=${OLVEX_BENCH_REPS:-5}
runs=${OLVEX_BENCH_RUNS:-5}
limit=${OLVEX_BENCH_LIMIT:-120}
say() { printf '== %s\n' "$*" >&2; }

mkdir -p "$data" "$out"
rm -f "$out"/*.json "$out"/memory.txt "$out"/skipped.txt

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
  # One set at a time, each under the time limit: a merge step may still be slow on big sets.
  say "engines (Google Benchmark, 3 repetitions, at most ${limit}s a set)"
  for s in "${sets[@]}"; do
    st=0
    timeout "$limit" "$build/bench/engine_bench" "$sel" --benchmark_filter="/$s/" \
      "${gflags[@]/--benchmark_repetitions=$reps/--benchmark_repetitions=3}" \
      --benchmark_out="$out/engine_bench-$s.json" >"$out/engine_bench-$s.txt" 2>&1 || st=$?
    grep -E '^(diff_dicts|merge_files|merge_files_in_process)/.*_(median|stddev) ' "$out/engine_bench-$s.txt" || true
    ((st == 124)) && printf '  %-14s over %ss: stopped\n' "$s" "$limit"
  done
fi

if [[ -x $build/bench/merge_bench ]]; then
  say "source merges per second, one at a time and through the pool (Google Benchmark)"
  timeout "$limit" "$build/bench/merge_bench" "$sel" "${gflags[@]/--benchmark_repetitions=$reps/--benchmark_repetitions=3}" \
    --benchmark_out="$out/merge_bench.json" || say "merge_bench stopped after ${limit}s"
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
    inputs=$(($(stat -c %s "$d/base.ipynb") + $(stat -c %s "$d/current.ipynb") + $(stat -c %s "$d/incoming.ipynb")))
    # A first merge, under the time limit, gives the peak memory and says how many runs fit.
    cp "$d/current.ipynb" "$work/current.ipynb"
    t0=$(date +%s%N)
    status=0
    timeout "$limit" /usr/bin/time -v -o "$work/time.txt" "$merge" --base-file "$d/base.ipynb" \
      --current-file "$work/current.ipynb" --incoming-file "$d/incoming.ipynb" \
      --file-path notebook.ipynb >/dev/null 2>&1 || status=$?
    took_ms=$((($(date +%s%N) - t0) / 1000000))
    if ((status != 0)); then
      ((status == 124)) && why="over ${limit}s" || why="exit status $status"
      printf '  %-14s olvexmerge %s: not timed\n' "$s" "$why" >&2
      echo "$s $why" >>"$out/skipped.txt"
      continue
    fi
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    echo "$s ${rss:-0} $inputs" >>"$out/memory.txt"
    n=$runs
    warmup=1
    if ((took_ms > 20000)); then n=2; warmup=0; elif ((inputs > 100000000)) && ((n > 3)); then n=3; fi
    # Each command gets a fresh copy of the current version (--prepare), as git gives the driver.
    hyperfine --style basic --warmup "$warmup" --runs "$n" -i --export-json "$out/hyperfine-$s.json" \
      --prepare "cp '$d/current.ipynb' '$work/current.ipynb'" \
      -n olvexmerge "'$merge' --base-file '$d/base.ipynb' --current-file '$work/current.ipynb' --incoming-file '$d/incoming.ipynb' --file-path notebook.ipynb" \
      -n "git merge-file" "git merge-file '$work/current.ipynb' '$d/base.ipynb' '$d/incoming.ipynb'" \
      -n cat "cat '$d/base.ipynb' '$d/incoming.ipynb' >/dev/null && cat '$d/current.ipynb' >'$work/current.ipynb'" \
      >/dev/null 2>&1
    printf '  %-14s done (%d runs, first merge %d ms)\n' "$s" "$n" "$took_ms" >&2
  done
  rm -rf "$work"
else
  say "no olvexmerge in $build or no hyperfine: skipping the whole-process comparison"
fi

if [[ -x $merge ]]; then
  say "whole process: source merges through git and in the process (interleaved rounds)"
  python3 "$here/source_merge.py" "$merge" "$sel" --out "$out/source_merge.json" || say "source-merge comparison failed"
fi

if [[ -x $merge ]]; then
  say "growth: whole-merge time against the number of cells"
  "$here/growth.sh" "$merge" "$data/growth" incoming-all mixed || say "growth run failed"
fi

python3 "$here/summary.py" "$out"
