#!/usr/bin/env bash
# Where one merge's or diff's time goes: samples the whole process (its threads and git children)
# with perf, a few runs, and prints per-phase wall and CPU times and the hottest functions
# (bench/perf_phases.py). The figures in bench/PROFILE.md come from it.
#
#   bench/profile.sh BUILD_DIR merge|self|diff SET [RUNS]
#
# OLVEX_PROFILE_TOOL=callgrind counts instructions instead (one run under valgrind, summed per
# step and hot function by bench/callgrind_summary.py: repeatable whatever the machine's load);
# OLVEX_PROFILE_TOOL=heaptrack prints the peak heap and what holds it.
#
# merge: olvexmerge on SET's triple; self: SET's base merged with itself; diff: olvexdiff of SET's
# base and current. The sets are those of bench/compare.sh (already written into
# BUILD_DIR/bench-data). Needs perf (Debian's linux-perf) and sampling on CPU time (no hardware
# counters needed). Environment: OLVEX_PROFILE_CPUS (pin to these cores, for example 0,1),
# OLVEX_PROFILE_FREQ (samples a second, default 2999). The perf text of each run stays in
# BUILD_DIR/bench-results/profile/; the perf data files are removed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: bench/profile.sh BUILD_DIR merge|self|diff SET [RUNS]"
build=$(cd "${1:?$usage}" && pwd)
what=${2:?$usage}
set_name=${3:?$usage}
runs=${4:-5}
freq=${OLVEX_PROFILE_FREQ:-2999}
cpus=${OLVEX_PROFILE_CPUS:-}
d=$build/bench-data/$set_name
[[ -f $d/base.ipynb ]] || { echo "no $d/base.ipynb: run bench/compare.sh first" >&2; exit 1; }
tool=${OLVEX_PROFILE_TOOL:-perf}
case $tool in
  perf) need=perf package=linux-perf ;;
  callgrind) need=valgrind package=valgrind ;;
  heaptrack) need=heaptrack package=heaptrack ;;
  *) echo "OLVEX_PROFILE_TOOL: perf, callgrind or heaptrack" >&2; exit 2 ;;
esac
command -v "$need" >/dev/null || { echo "$need is needed (Debian: $package)" >&2; exit 1; }

suffix=
[[ $tool != perf ]] && suffix=-$tool
out=$build/bench-results/profile/$what-$set_name${cpus:+-cpus$cpus}$suffix
mkdir -p "$out"
rm -f "$out"/run-*.txt
work=$(mktemp -d "$out/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")

case $what in
  merge | self)
    base=$d/base.ipynb incoming=$d/incoming.ipynb original=$d/current.ipynb
    [[ $what == self ]] && incoming=$base original=$base
    cmd=("$build/scripts/olvexmerge" --base-file "$base" --current-file "$work/current.ipynb"
         --incoming-file "$incoming" --file-path notebook.ipynb)
    kind=merge
    ;;
  diff)
    original=
    cmd=("$build/scripts/olvexdiff" "$d/base.ipynb" "$d/current.ipynb")
    kind=diff
    ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

if [[ $tool == callgrind ]]; then
  [[ -n $original ]] && cp "$original" "$work/current.ipynb"
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "${cmd[@]}" >"$work/stdout" 2>"$work/log" ||
    { cat "$work/log" >&2; exit 1; }
  python3 "$here/callgrind_summary.py" "$out/callgrind.out" | tee "$out/report.txt"
  exit 0
fi
if [[ $tool == heaptrack ]]; then
  [[ -n $original ]] && cp "$original" "$work/current.ipynb"
  heaptrack -o "$work/heap" "${cmd[@]}" >"$work/stdout" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
  # The peak's holders, each with the first of the project's functions on its allocating stack.
  heaptrack_print -f "$work/heap.zst" --print-peaks=1 --print-allocators=0 --print-leaks=0 \
    --print-temporary=0 --peak-limit 16 -s 0 2>/dev/null |
    awk '/peak memory consumed/ { head = $1; want = 1; next }
         want && /olvex::/ { printf "  %9s  %s\n", head, $0; want = 0 }
         /^peak (heap|RSS)/ { print }' | tee "$out/report.txt"
  exit 0
fi

for ((r = 1; r <= runs; r++)); do
  [[ -n $original ]] && cp "$original" "$work/current.ipynb"
  "${pin[@]}" perf record -q -F "$freq" --call-graph dwarf,16384 -o "$work/perf.data" -- "${cmd[@]}" \
    >"$work/stdout" 2>"$work/perf.log" || { cat "$work/perf.log" >&2; exit 1; }
  perf script -i "$work/perf.data" -F comm,pid,tid,time,ip,sym,dso >"$out/run-$r.txt" 2>/dev/null
  rm -f "$work/perf.data"
done
python3 "$here/perf_phases.py" "$kind" "$out"/run-*.txt | tee "$out/report.txt"
