#!/usr/bin/env bash
# Runs the test programs under valgrind's memcheck; any memory error or leak fails the run.
#
#   tests/reliability/valgrind.sh BUILD_DIR     (a build without sanitizers, e.g. build/release)
#
# The programs that the tests start (olvexmerge, olvexdiff) run under memcheck too; git, the
# shell and the other helpers do not. Left out: the very large inputs (HugeInput, a million
# levels of nesting), which take minutes under valgrind, a file size limit and a full TMPDIR,
# which valgrind itself cannot start under (nor under a process limit), and the tests of a git missing from PATH
# (or gone from where PATH had it), which rely on
# posix_spawn reporting a missing program: under valgrind the spawn succeeds and the child
# fails after it.
set -euo pipefail

build=$(cd "${1:?usage: valgrind.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export OLVEX_BUILD_DIR=$build

# program (relative to BUILD_DIR/tests) and the tests it leaves out
programs=(
  "common/common_tests|"
  "spine/spine_tests|"
  "notemerge/notemerge_tests|*GitThatCannotBeStarted*:GitRunnerPath.*"
  "notemerge/notemerge_log_tests|"
  "notediff/notediff_tests|"
  "scripts/scripts_tests|"
  "reliability/reliability_tests|HugeInput.*:*MillionLevelsDeep*:MergeWriteFaults.AFileSizeLimitFailsTheWriteCleanly:*GitMissing*:FullDisk.AFullTemporaryDirectory*:*ProcessLimit*"
  "resolve/resolve_tests|GraphCheck.ALongChainNeedsNoDeepStack"
)

status=0
for entry in "${programs[@]}"; do
  program=$build/tests/${entry%%|*}
  skip=${entry#*|}
  [[ -x $program ]] || { printf '== valgrind: %s not built, skipped\n' "${entry%%|*}" >&2; continue; }
  printf '== valgrind %s\n' "${entry%%|*}" >&2
  log=$(mktemp)
  # Arena chunks are held through pointers into their middle, which memcheck counts as
  # "possibly lost": only definite and indirect leaks are errors.
  if ! valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
      --show-leak-kinds=definite,indirect --suppressions="$here/valgrind.supp" \
      --trace-children=yes --trace-children-skip='*/git,*/sh,*/bash,*/dash,*/sleep,*/setpriv,*/prlimit,*/dirname,*/python3*' \
      "$program" --gtest_brief=1 ${skip:+--gtest_filter=-$skip} >"$log" 2>&1; then
    status=1
    printf '== valgrind found errors in %s:\n' "${entry%%|*}" >&2
    grep -v '^\[' "$log" | head -n 80 >&2
  fi
  rm -f "$log"
done
exit $status
