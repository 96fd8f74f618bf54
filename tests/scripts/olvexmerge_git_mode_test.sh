#!/usr/bin/env bash
# The options of git mode on olvexmerge's command line, on files (the git tests in tests/git run
# them through real git): the exit status on conflicts, the summary, the text fallback with its
# labels and marker size, and that without them the command behaves as before.
#   usage: olvexmerge_git_mode_test.sh PATH/TO/olvexmerge
set -u
prog=${1:?usage: olvexmerge_git_mode_test.sh PATH/TO/olvexmerge}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
passed=0 failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

# cell NAME SOURCE: a pipeline cell (its canvas id is "id-NAME").
cell() { printf '{"cell_type": "code", "source": ["%s"], "metadata": {"canvas": {"id": "id-%s", "name": "%s"}}}' "$2" "$1" "$1"; }
notebook() { printf '{"cells": [%s], "metadata": {"canvas": {"parameters": [%s]}}}' "$1" "${2:-}"; }

# files BASE CURRENT INCOMING: the three versions as base, cur and inc.
files() { printf '%s' "$1" >base; printf '%s' "$2" >cur; printf '%s' "$3" >inc; }
three=(--base-file base --current-file cur --incoming-file inc --file-path nb/a.ipynb)

# merge OPTIONS...: runs the driver on the three files; $rc, $err.
merge() {
  "$prog" "${three[@]}" "$@" 2>err
  rc=$?
  err=$(cat err)
}

base=$(notebook "$(cell load 'x = 1')")
conflicting=("$base" "$(notebook "$(cell load 'x = 3')")" "$(notebook "$(cell load 'x = 2')")")
clean=("$base" "$(notebook "$(cell load 'x = 1'), $(cell train 'fit()')")" "$(notebook "$(cell load 'x = 2')")")
held=("$base" "$(notebook "$(cell '<<< load' 'x = 1')")" "$base")  # marks the current version already held
region=("$base" "$(notebook "$(cell load '<<<<<<< a\\nx\\n=======\\ny\\n>>>>>>> b\\n')")" "$base")
heading=("$base" "$(notebook "$(cell load 'Title\\n=======\\n')")" "$base")
# Sources holding a NUL byte, which git refuses to merge: the current source stays unmarked.
refused=("$(notebook "$(cell load 'x = 1\u0000')")" "$(notebook "$(cell load 'x = 3\u0000')")"
         "$(notebook "$(cell load 'x = 1\u0000y')")")

# Exit status: the bare command line says 0 whatever; --conflict-status says 1 for a conflict.
while IFS='|' read -r name triple bare git_mode; do
  declare -n t=$triple
  files "${t[@]}"
  merge
  [[ $rc == "$bare" && -z $err ]] || fail "$name: bare command: status $rc, stderr '$err'"
  files "${t[@]}"
  merge --conflict-status
  if [[ $rc == "$git_mode" && -z $err ]]; then pass; else fail "$name: --conflict-status: status $rc, stderr '$err'"; fi
  unset -n t
done <<EOF_CASES
conflicting edits|conflicting|0|1
edits apart|clean|0|0
marks the current version held|held|0|1
a conflict region the current version held|region|0|1
a heading underline|heading|0|0
sources git refuses to merge|refused|0|1
EOF_CASES

# The summary: one line on standard error naming the work-tree path; nothing without it.
files "${conflicting[@]}"
merge --summary
[[ $rc == 0 && $(wc -l <err) == 1 && $err == "olvexmerge: nb/a.ipynb: "*conflict* ]] && pass || fail "summary: $rc '$err'"
files "${clean[@]}"
merge --summary --conflict-status
[[ $rc == 0 && $err == "olvexmerge: nb/a.ipynb: "*"; no conflicts" ]] && pass || fail "clean summary: $rc '$err'"

# The text fallback: a plain notebook (no canvas) merges as `git merge-file` merges it, with
# the labels given, or labels of the path when git gave none or left its placeholders.
plain() { printf '{\n "cells": [\n  {"source": ["%s\\n"]}\n ],\n "metadata": {}\n}\n' "$1"; }
expect_text() {  # CURRENT-LABEL BASE-LABEL INCOMING-LABEL [merge-file options]
  local c=$1 b=$2 i=$3
  shift 3
  files "$(plain 'x = 1')" "$(plain 'x = 3')" "$(plain 'x = 2')"
  cp cur want
  git merge-file -L "$c" -L "$b" -L "$i" "$@" want base inc
}
while IFS='|' read -r name options want_labels merge_file_options; do
  eval "set -- $want_labels"
  # shellcheck disable=SC2086
  expect_text "$@" $merge_file_options
  eval "set -- $options"
  merge --text-fallback "$@"
  if [[ $rc == 1 && $(cat cur) == "$(cat want)" && $(wc -l <err) == 1 &&
    $err == "olvexmerge: nb/a.ipynb: current version: not a pipeline notebook ("*"); merged it as text with 1 conflict" ]]; then
    pass
  else
    fail "text fallback, $name: status $rc, stderr '$err', file: $(cat cur)"
  fi
done <<'EOF_CASES'
labels of the path|--marker-size=7|nb/a.ipynb-current nb/a.ipynb-base nb/a.ipynb-incoming|
git's labels|--current-label=HEAD --ancestor-label=1a2b3c --incoming-label='side branch'|HEAD 1a2b3c 'side branch'|
placeholders left as they are|--current-label=%X --ancestor-label=%S --incoming-label=%Y|nb/a.ipynb-current nb/a.ipynb-base nb/a.ipynb-incoming|
empty labels|--current-label= --ancestor-label= --incoming-label=|nb/a.ipynb-current nb/a.ipynb-base nb/a.ipynb-incoming|
a marker size|--marker-size 10|nb/a.ipynb-current nb/a.ipynb-base nb/a.ipynb-incoming|--marker-size=10
EOF_CASES

# A clean text merge exits 0; a file git cannot merge as text (a NUL byte) keeps the current
# version and fails; without --text-fallback a plain notebook fails as before, file untouched.
files "$(plain 'x = 1')" "$(plain 'x = 1')" "$(plain 'x = 2')"
merge --text-fallback
[[ $rc == 0 && $(cat cur) == "$(plain 'x = 2')" && $err == *"merged it as text cleanly" ]] && pass || fail "clean text merge: $rc '$err'"
files "$(plain 'x = 1')" "" "$(plain 'x = 2')"
printf 'x\0nul' >cur
merge --text-fallback
[[ $rc == 1 && $(od -c cur | head -1) == *'x  \0   n   u   l'* && $err == "olvexmerge: error: nb/a.ipynb: "*"git merge-file cannot merge the three versions as text"*"; the current version is kept" ]] \
  && pass || fail "binary: $rc '$err'"
files "$(plain 'x = 1')" "$(plain 'x = 3')" "$(plain 'x = 2')"
merge
[[ $rc == 1 && $(cat cur) == "$(plain 'x = 3')" && $err == "olvexmerge: error: "* ]] && pass || fail "no fallback: $rc '$err'"

echo "$passed passed, $failed failed"
((failed == 0))
