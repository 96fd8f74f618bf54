#!/usr/bin/env bash
# examples.sh SOURCE-DIR SCRIPTS-DIR CPP-EXAMPLE C-EXAMPLE [PYTHON PYTHONPATH [PRELOAD]]: runs
# each example of docs/examples on the bundled notebooks (examples/pipeline) as its page says,
# and checks what it prints and writes against the merge driver's own merge.
source "$(dirname "$0")/../packaging/lib.sh"
src=$1
scripts=$2
cpp_example=$3
c_example=$4
python=${5:-}
pythonpath=${6:-}
preload=${7:-}
pipeline="$src/examples/pipeline"
versions=("$pipeline/base.ipynb" "$pipeline/current.ipynb" "$pipeline/incoming.ipynb")

# What the merge driver writes: the examples take "epochs" from the incoming side, which the
# driver's plain command line cannot ask, so their files are compared with each other, and
# with the driver's where that decision shows.
cp "$pipeline/current.ipynb" "$scratch/driver.ipynb"
"$scripts/olvexmerge" --base-file "${versions[0]}" --current-file "$scratch/driver.ipynb" \
  --incoming-file "${versions[2]}" --file-path pipelines/churn.ipynb

run "$cpp_example" "${versions[@]}" "$scratch/cpp.ipynb"
check "the C++ example runs" test "$rc" = 0
check "... listing the conflicts" test "$(grep '^conflict: ' "$scratch/out")" = \
  "$(printf "conflict: source_region 'train', marked\nconflict: parameter 'epochs', decided")"
check "... and the diff" contains "$(out)" "cell 'train': modified"
run "$cpp_example" "${versions[0]}" "$scratch/missing.ipynb" "${versions[2]}" "$scratch/never.ipynb"
check "... and failing with one line when a file is missing" test "$rc" = 1 -a "$(wc -l <"$scratch/err")" = 1

run "$c_example" "${versions[@]}" "$scratch/c.ipynb"
check "the C example runs" test "$rc" = 0
check "... printing the report" contains "$(out)" 'report: {"has_conflicts": true, "conflicts": [{"kind": "source_region"'
check "... and the diff" contains "$(out)" "diff: modified cells"
check "... writing what the C++ example writes" cmp "$scratch/c.ipynb" "$scratch/cpp.ipynb"
check "... which is the driver's merge with epochs taken from incoming" \
  test "$(grep -o '"name": "[<>]* *epochs"' "$scratch/driver.ipynb" | wc -l)" = 2 -a \
       "$(grep -o '"name": "[<>]* *epochs"' "$scratch/c.ipynb")" = '"name": "epochs"'

if [[ -n $python ]]; then
  env=(PYTHONPATH="$pythonpath" PYTHONDONTWRITEBYTECODE=1)
  [[ -z $preload ]] || env+=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0)
  run env "${env[@]}" "$python" "$src/docs/examples/merge.py" "${versions[@]}" "$scratch/py.ipynb"
  check "the Python example runs" test "$rc" = 0
  check "... printing what its page shows" test "$(head -4 "$scratch/out")" = "$(printf '%s\n' \
    "conflict: source_region 'train', marked" "conflict: parameter 'epochs', decided for incoming" \
    "taken from incoming: plot, evaluate" "cell 'report': added")"
  check "... and the refusal" contains "$(out)" "refused: TypeError: pipelines/churn.ipynb: current version: 'cells' must be"
  check "... writing what the C example writes" cmp "$scratch/py.ipynb" "$scratch/c.ipynb"
else
  echo "skip - no Python package in this build"
fi

isolate_git
export TMPDIR="$scratch"
run env PATH="$scripts:$PATH" sh "$src/docs/examples/command-line.sh" "$pipeline"
check "the command-line example runs" test "$rc" = 0
check "... git merges the notebook through the driver" contains "$(out)" "Auto-merging churn.ipynb"
# git's own line merge would have left no notebook for olvex check to read.
check "... olvex check lists the conflicts the driver marked" \
  test "$(grep -c '^churn.ipynb: .*conflict mark' "$scratch/out")" = 3
check "... olvex resolve settles them" contains "$(out)" "churn.ipynb: no conflict left"
check "... and the merge is committed" contains "$(out)" "Merge branch 'tuning'"
finish
