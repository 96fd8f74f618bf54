#!/usr/bin/env bash
# Where one merge's or diff's time goes: samples the whole process (its threads and git children)
# with perf, a few runs, and prints per-phase wall and CPU times and the hottest functions
# (bench/perf_phases.py). The figures in bench/PROFILE.md come from it.
#
#   bench/profile.sh BUILD_DIR merge|self|diff SET [RUNS]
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
command -v perf >/dev/null || { echo "perf is needed (Debian: linux-perf)" >&2; exit 1; }

out=$build/bench-results/profile/$what-$set_name${cpus:+-cpus$cpus}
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

for ((r = 1; r <= runs; r++)); do
  [[ -n $original ]] && cp "$original" "$work/current.ipynb"
  "${pin[@]}" perf record -q -F "$freq" --call-graph dwarf,16384 -o "$work/perf.data" -- "${cmd[@]}" \
    >"$work/stdout" 2>"$work/perf.log" || { cat "$work/perf.log" >&2; exit 1; }
  perf script -i "$work/perf.data" -F comm,pid,tid,time,ip,sym,dso >"$out/run-$r.txt" 2>/dev/null
  rm -f "$work/perf.data"
done
python3 "$here/perf_phases.py" "$kind" "$out"/run-*.txt | tee "$out/report.txt"
