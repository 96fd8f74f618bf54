#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer + ASan + UBSan) and runs each for a fixed time, as
# many at once as there are cores.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: json merge merge_ops source_merge diff views diff_args options
#                                       stages graph parts_read python
#                                       (default: all that build)
#
# Each target starts from its seed corpus in fuzz/corpus/<target>/ and keeps what it learns in
# build/fuzz/work/<target>/corpus (not in the tree). A finding stops the run: the failing input
# is left in build/fuzz/work/<target>/artifacts/, the log's end is printed and the script ends
# with status 1. Replay an input with build/fuzz/fuzz_<target> FILE.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${OLVEX_FUZZ_BUILD:-$root/build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in json merge merge_ops source_merge diff views diff_args options stages graph parts_read python; do
    [[ -x $build/fuzz_$t ]] && targets+=("$t")
  done
fi

# The views read the same notebook pairs as the diff.
declare -A corpus=([views]=diff)

# One target's run, in the background: its figures or the end of its log go to work/report,
# its exit status to work/status.
fuzz_one() {
  local t=$1 work=$build/work/$1 dict=()
  [[ $t == merge_ops || $t == source_merge || $t == diff_args || $t == options || $t == python ]] || dict=(-dict="$root/fuzz/notebook.dict")
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${dict[@]}" \
      "$work/corpus" "$root/fuzz/corpus/${corpus[$t]:-$t}" >"$work/log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$work/log" | sed "s/^/   $t /" >"$work/report" || true
    echo 0 >"$work/status"
  else
    { printf '== fuzz %s found a fault; input in %s\n' "$t" "$work/artifacts"; tail -n 40 "$work/log"; } >"$work/report"
    echo 1 >"$work/status"
  fi
}

# Each target is one process on one core: as many run at once as there are cores
# (OLVEX_FUZZ_JOBS to choose), so a run takes SECONDS for every `jobs` targets.
parallel=${OLVEX_FUZZ_JOBS:-$jobs}
for t in "${targets[@]}"; do
  mkdir -p "$build/work/$t/corpus" "$build/work/$t/artifacts"
  rm -f "$build/work/$t/status" "$build/work/$t/report"
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  printf '== fuzz %s for %s s\n' "$t" "$seconds" >&2
  fuzz_one "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  cat "$build/work/$t/report" >&2 2>/dev/null || true
  [[ $(cat "$build/work/$t/status" 2>/dev/null) == 0 ]] || status=1
done
exit $status
