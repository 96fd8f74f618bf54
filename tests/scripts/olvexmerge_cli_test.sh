#!/usr/bin/env bash
# The olvexmerge command line: options, exit statuses, messages, and what reaches merge_files.
#   usage: olvexmerge_cli_test.sh PATH/TO/olvexmerge
set -u
prog=${1:?usage: olvexmerge_cli_test.sh PATH/TO/olvexmerge}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

nb='{"cells": [], "metadata": {"canvas": {"parameters": []}}}'
indented=$'{\n  "cells": [],\n  "metadata": {"canvas": {"parameters": []}}\n}\n'
reset() { printf '%s' "$indented" >"$tmp/base"; printf '%s' "$indented" >"$tmp/cur"; printf '%s' "$indented" >"$tmp/inc"; }

# run NAME EXPECTED_STATUS ARGS... : runs the program, keeps its output in $out/$err.
run() {
  local name=$1 want=$2
  shift 2
  reset
  "$prog" "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  out=$(cat "$tmp/out") err=$(cat "$tmp/err")
  if [[ $got != "$want" ]]; then
    fail "$name: exit status $got, expected $want (stderr: $err)"
    return 1
  fi
  return 0
}

untouched() {  # the current file is as it was
  [[ $(cat "$tmp/cur") == "$(printf '%s' "$indented")" ]] || { fail "$1: the current file changed"; return 1; }
  return 0
}

B=(--base-file "$tmp/base") C=(--current-file "$tmp/cur") I=(--incoming-file "$tmp/inc")

# Usage errors: exit 2, the usage line and one error line naming the problem on standard
# error, no merge.
while IFS='|' read -r name says args; do
  eval "set -- $args"
  if run "$name" 2 "$@"; then
    [[ $err == usage:* && $(grep -c '^olvexmerge: error: ' <<<"$err") == 1 && $err == *"$says"* ]] \
      || fail "$name: unexpected stderr: $err"
    untouched "$name" && pass
  fi
done <<EOF_CASES
no options|--current-file|
no current file|--current-file|"\${B[@]}" "\${I[@]}"
no base file|--base-file|"\${C[@]}" "\${I[@]}"
no incoming file|--incoming-file|"\${B[@]}" "\${C[@]}"
unknown option|--frobnicate|"\${B[@]}" "\${C[@]}" "\${I[@]}" --frobnicate
stray argument|extra|"\${B[@]}" "\${C[@]}" "\${I[@]}" extra
option without its value|argument --current-file: expected one argument|"\${B[@]}" "\${I[@]}" --current-file
value missing before another option|argument --file-path: expected one argument|"\${B[@]}" "\${C[@]}" "\${I[@]}" --file-path --verbose
value missing before a short option|argument --base-file: expected one argument|--base-file -v "\${C[@]}" "\${I[@]}"
value missing before --|argument --file-path: expected one argument|"\${B[@]}" "\${C[@]}" "\${I[@]}" --file-path --
label without its value|argument --current-label: expected one argument|"\${B[@]}" "\${C[@]}" "\${I[@]}" --current-label --summary
marker size not a number|--marker-size|"\${B[@]}" "\${C[@]}" "\${I[@]}" --marker-size=seven
marker size zero|--marker-size|"\${B[@]}" "\${C[@]}" "\${I[@]}" --marker-size 0
unknown source merger|--source-merge|"\${B[@]}" "\${C[@]}" "\${I[@]}" --source-merge=rsync
source merger without its value|argument --source-merge: expected one argument|"\${B[@]}" "\${C[@]}" "\${I[@]}" --source-merge
EOF_CASES

# Values that begin with '-' are values where they name no option of the program: joined with
# '=', "-" alone, a negative number, a file named so.
for value in "--file-path=-h.ipynb" "--file-path=--verbose" "--file-path -" "--file-path -1" "--file-path -rf.ipynb"; do
  # shellcheck disable=SC2086
  if run "value $value" 0 "${B[@]}" "${C[@]}" "${I[@]}" $value; then pass; fi
done

# Help and version: exit 0 on standard output.
if run "help" 0 -h; then
  [[ $out == usage:* && $out == *"Incorporates changes that lead from the <base-file> to <incoming-file> into <current-file>."* && $out == *--file-path* ]] \
    && pass || fail "help: unexpected output: $out"
fi
run "long help" 0 --help && pass
if run "version" 0 --version; then [[ $out =~ ^olvexmerge\ [0-9]+\.[0-9]+\.[0-9]+$ ]] && pass || fail "version: $out"; fi

# A merge: exit 0, silent, the current file rewritten in the text form.
if run "merge" 0 "${B[@]}" "${C[@]}" "${I[@]}"; then
  [[ -z $err && $(cat "$tmp/cur") == "$nb" ]] && pass || fail "merge: stderr '$err', file '$(cat "$tmp/cur")'"
fi
if run "equals form" 0 --base-file="$tmp/base" --current-file="$tmp/cur" --incoming-file="$tmp/inc" --file-path=; then
  [[ $(cat "$tmp/cur") == "$nb" ]] && pass || fail "equals form: file not merged"
fi
# The last value of a repeated option counts.
if run "repeated option" 0 --current-file "$tmp/missing" "${C[@]}" "${B[@]}" "${I[@]}"; then
  [[ $(cat "$tmp/cur") == "$nb" ]] && pass || fail "repeated option: file not merged"
fi
# -v and --verbose show debug records, each line "DEBUG:root:...".
for flag in -v --verbose; do
  if run "$flag" 0 "${B[@]}" "${C[@]}" "${I[@]}" "$flag"; then
    if [[ -n $err ]] && grep -qv '^DEBUG:root:' <<<"$err"; then fail "$flag: a line that is no debug record: $err"; else pass; fi
  fi
done

# --source-merge: the same merged file either way; with in-process and -v one record says how
# many source merges ran in the process (all of them here, where the in-process merge can be
# had) and how many through git. Forty cells whose source both sides edited.
sources() {  # sources FIRST_LINE LAST_LINE: a notebook of 40 cells
  printf '{"cells": ['
  for i in $(seq 1 40); do
    ((i > 1)) && printf ', '
    printf '{"cell_type": "code", "metadata": {"canvas": {"id": "c%d"}}, "source": ["%s %d\\n", "b\\n", "c\\n", "d\\n", "%s\\n"]}' \
      "$i" "$1" "$i" "$2"
  done
  printf '], "metadata": {"canvas": {"parameters": []}}}'
}
sources a e >"$tmp/sm-base"; sources A e >"$tmp/sm-cur"; sources a E >"$tmp/sm-inc"
merged_with() {  # merged_with OPTIONS...: the merged file, or nothing when the merge failed
  cp "$tmp/sm-cur" "$tmp/sm-work"
  "$prog" --base-file "$tmp/sm-base" --current-file "$tmp/sm-work" --incoming-file "$tmp/sm-inc" "$@" 2>"$tmp/sm-err" \
    && cat "$tmp/sm-work"
}
by_git=$(merged_with)
[[ $by_git == *'"A 1\n", "b\n", "c\n", "d\n", "E\n"'* && ! -s $tmp/sm-err ]] && pass || fail "source merges: $by_git"
[[ $(merged_with --source-merge=git) == "$by_git" && ! -s $tmp/sm-err ]] && pass || fail "--source-merge=git differs"
[[ $(merged_with --source-merge=in-process) == "$by_git" && ! -s $tmp/sm-err ]] && pass || fail "--source-merge=in-process differs"
[[ $(merged_with -v --source-merge=in-process) == "$by_git" ]] || fail "-v --source-merge=in-process differs"
record=$(grep '^DEBUG:root:source merges: ' "$tmp/sm-err")
[[ $record == 'DEBUG:root:source merges: 40 in the process, 0 through git' ||
   $record == 'DEBUG:root:source merges: 0 in the process, 40 through git ('*')' ]] && pass || fail "source merges record: $record"
merged_with -v >/dev/null
grep -q '^DEBUG:root:source merges: ' "$tmp/sm-err" && fail "a source merges record without --source-merge" || pass

# A failure: exit 1, one line naming the problem and the file, the current file untouched.
reset
printf '{"cells": [' >"$tmp/inc"
"$prog" "${B[@]}" "${C[@]}" "${I[@]}" >"$tmp/out" 2>"$tmp/err"
status=$? err=$(cat "$tmp/err")
if [[ $status == 1 && $(wc -l <"$tmp/err") == 1 && $err == "olvexmerge: error: $tmp/inc: "* ]]; then
  untouched "failure" && pass
else
  fail "failure: status $status, stderr: $err"
fi
# With --file-path (git's temporary files as the three versions) the line names the work-tree
# path and the version instead.
reset
printf '{"cells": [' >"$tmp/inc"
"$prog" "${B[@]}" "${C[@]}" "${I[@]}" --file-path nb/a.ipynb >"$tmp/out" 2>"$tmp/err"
status=$? err=$(cat "$tmp/err")
[[ $status == 1 && $err == "olvexmerge: error: nb/a.ipynb: incoming version: "* && $err != *"$tmp"* ]] \
  && pass || fail "failure with --file-path: status $status, stderr: $err"
# A file name with a line feed still gives one line.
mkdir -p "$tmp/odd"
printf '[' >"$tmp/odd/a"$'\n'"b"
"$prog" --base-file "$tmp/odd/a"$'\n'"b" "${C[@]}" "${I[@]}" 2>"$tmp/err"
[[ $? == 1 && $(wc -l <"$tmp/err") == 1 && $(cat "$tmp/err") == *'a\nb'* ]] && pass || fail "line feed in a path: $(cat "$tmp/err")"

echo "$passed passed, $failed failed"
((failed == 0))
