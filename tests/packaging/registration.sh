#!/usr/bin/env bash
# registration.sh OLVEX OLVEXMERGE: olvex register/unregister/status against real git, then
# real merges of a notebook through the registered driver.
source "$(dirname "$0")/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
isolate_git
etc_before=$(stat -c '%n %Y %s' /etc/gitconfig /etc/gitattributes 2>/dev/null || true)
plain_line_for() { echo "$1 --base-file=%O --current-file=%A --incoming-file=%B --file-path=%P"; }
line_for() {
  echo "$(plain_line_for "$1") --conflict-status --keep-layout --text-fallback --summary" \
    "--marker-size=%L --ancestor-label=%S --current-label=%X --incoming-label=%Y --source-merge=in-process"
}

# --- programs and usage ---------------------------------------------------------------------
version=$(sed -n 's/^project(olvex VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
run "$olvex" --version
check "olvex --version prints the project version" test "$(out)" = "olvex $version"
run "$olvexmerge" --version
check "olvexmerge --version prints the project version" test "$(out)" = "olvexmerge $version"
for usage in "" "bogus" "register --global --system" "register --name" "register --name a/b" \
  "register --pattern !x" "register --pattern a\ b" "check" "status --name ''" "unregister extra" \
  "register --name --global" "status --pattern --name x" "register --driver"; do
  eval "run \"\$olvex\" $usage"
  check "usage error: olvex $usage (exit 2)" test "$rc" = 2
done

# --- this repository ------------------------------------------------------------------------
mkdir "$scratch/outside"
cd "$scratch/outside"
run "$olvex" register
check "register outside a work tree fails" test "$rc" = 3
check "... and says why" contains "$(err)" "not inside a git work tree"
run "$olvex" status
check "status outside a work tree fails" test "$rc" = 3

git init -q "$scratch/repo"
cd "$scratch/repo"
mkdir nb
printf '*.png binary\n' >.gitattributes
echo '{"cells": []}' >nb/a.ipynb
echo text >notes.txt
git add . && git commit -qm start
cd nb
run "$olvex" register
check "register in a subfolder succeeds" test "$rc" = 0
check "... and reports the config it set" contains "$(out)" "set merge.olvex.driver = $(line_for "$olvexmerge") (repository config)"
check "... and the attributes line it added" contains "$(out)" "added '*.ipynb merge=olvex' to $scratch/repo/.gitattributes"
check "... and reminds the user to commit .gitattributes" contains "$(out)" "commit $scratch/repo/.gitattributes"
check "the driver line runs the olvexmerge beside olvex" test "$(git config --local merge.olvex.driver)" = "$(line_for "$olvexmerge")"
check "merge.olvex.name is set" test -n "$(git config --local merge.olvex.name)"
check "the attributes line goes to the top's .gitattributes, after what was there" \
  test "$(cat ../.gitattributes)" = $'*.png binary\n*.ipynb merge=olvex\n*.ipynb diff=olvex'
run "$olvex" status
check "status: every tracked notebook goes through the driver" test "$rc" = 0
check "... and names them from the top" contains "$(out)" "nb/a.ipynb: merged by 'olvex'"
check "... in git mode" contains "$(out)" "mode: git mode: git stops on conflicts, merged files keep their layout, other files get git's text merge, one summary line per notebook"
run "$olvex" status a.ipynb ../notes.txt
check "status of named files: one does not go through the driver" test "$rc" = 1
check "... reported for that file" contains "$(out)" "../notes.txt: not merged by 'olvex' (merge: unspecified)"

config_before=$(git config --local --list)
attributes_before=$(cat ../.gitattributes)
run "$olvex" register
check "register again succeeds" test "$rc" = 0
check "... and changes nothing" contains "$(out)" "nothing changed"
check "... in the config" test "$(git config --local --list)" = "$config_before"
check "... or in .gitattributes" test "$(cat ../.gitattributes)" = "$attributes_before"

check "... and says it is registered" contains "$(out)" "already registered"

run "$olvex" register --plain
check "register --plain writes the plain line" test "$(git config --local merge.olvex.driver)" = "$(plain_line_for "$olvexmerge")"
run "$olvex" status
check "status names the plain mode" contains "$(out)" "mode: plain: exit status 0 on conflicts"
git config merge.olvex.driver "$(plain_line_for "$olvexmerge") --conflict-status --summary"
run "$olvex" status
check "status names a partial git mode" contains "$(out)" \
  "mode: part of the git mode: git stops on conflicts, one summary line per notebook; without --keep-layout, --text-fallback"
"$olvex" register >/dev/null

git add ../.gitattributes && git commit -qm "attributes"
run "$olvex" register
check "no reminder once .gitattributes is committed" lacks "$(out)" "commit "
# Attributes lines that take precedence over the driver's: in a subfolder's .gitattributes,
# then later in the same file.
printf '*.ipynb binary\n' >.gitattributes
run "$olvex" register
check "register warns when another attributes line turns the driver off (exit 1)" test "$rc" = 1
check "... naming the file and what git reads" contains "$(err)" \
  "olvex: warning: git does not merge nb/a.ipynb through the driver: another attributes line takes precedence and sets its merge attribute to 'unset'"
check "... and not saying 'already registered'" lacks "$(out)" "already registered"
check "... nor warning for files elsewhere" test "$(grep -c warning <<<"$(err)")" = 1
rm .gitattributes
printf '*.ipynb merge=text\n' >>../.gitattributes
run "$olvex" register
check "a later line of the same file: the tracked file is named" contains "$(err)" "nb/a.ipynb through the driver"
check "... and so is a file still to come" contains "$(err)" "git does not merge x.ipynb through the driver: another attributes line takes precedence and sets its merge attribute to 'text'"
git checkout -q -- ../.gitattributes
run "$olvex" register
check "without them, no warning" test "$rc:$(err)" = "0:"

mkdir -p "$scratch/other"
cp "$olvexmerge" "$scratch/other/olvexmerge"
run "$olvex" register --driver ../../other/olvexmerge
check "register with another driver of ours updates it" test "$rc" = 0
check "... with the path made absolute" test "$(git config --local merge.olvex.driver)" = "$(line_for "$scratch/repo/nb/../../other/olvexmerge")"
check "... and reports that change" test "$(out | head -n 1)" = "olvex: set merge.olvex.driver = $(line_for "$scratch/repo/nb/../../other/olvexmerge") (repository config)"
run "$olvex" register --driver "$scratch/missing/olvexmerge"
check "a driver that does not exist is refused" test "$rc" = 3
check "... leaving the config alone" contains "$(git config --local merge.olvex.driver)" "$scratch/repo/nb/../../other/olvexmerge"
run "$olvex" register --driver "$scratch"
check "a folder is no driver" test "$rc" = 3
PATH="$(dirname "$olvexmerge"):$PATH" run "$olvex" register --driver olvexmerge
check "a bare driver name found on PATH is kept for the shell to find" \
  test "$(git config --local merge.olvex.driver)" = "$(line_for olvexmerge)"
run "$olvex" register --driver no-such-olvexmerge
check "a bare name not on PATH is refused" test "$rc" = 3
"$olvex" register >/dev/null

run "$olvex" unregister
check "unregister succeeds" test "$rc" = 0
check "... removes merge.olvex" test -z "$(git config --local --get-regexp '^merge\.olvex\.' || true)"
check "... and only its attributes line" test "$(cat ../.gitattributes)" = '*.png binary'
run "$olvex" status
check "status after unregister: not set" test "$rc" = 1
check "... says so" contains "$(out)" "merge driver 'olvex': not set"
run "$olvex" unregister
check "unregister again changes nothing" test "$rc" = 0
check "... and says so" contains "$(out)" "nothing changed"

# --- a driver of the same name that olvex did not write -------------------------------------
git init -q "$scratch/foreign"
cd "$scratch/foreign"
git config merge.olvex.driver 'cat %A >/dev/null'
config_before=$(git config --local --list)
run "$olvex" register
check "register refuses a foreign driver of that name" test "$rc" = 1
check "... saying so" contains "$(err)" "refused"
check "... changing no config" test "$(git config --local --list)" = "$config_before"
check "... and writing no attributes" test ! -e .gitattributes
run "$olvex" unregister
check "unregister refuses it too" test "$rc" = 1
check "... leaving it in place" test "$(git config --local merge.olvex.driver)" = 'cat %A >/dev/null'
run "$olvex" register --name olvex-nb --pattern '*.nb'
check "another name is free" test "$rc" = 0
check "... with its own pattern" test "$(cat .gitattributes)" = $'*.nb merge=olvex-nb\n*.nb diff=olvex-nb'

# --- the user and the system ----------------------------------------------------------------
cd "$scratch/outside"
run "$olvex" register --global
check "register --global outside a repository" test "$rc" = 0
check "... sets the user's config" test "$(git config --global merge.olvex.driver)" = "$(line_for "$olvexmerge")"
check "... and the user's attributes file" test "$(cat "$XDG_CONFIG_HOME/git/attributes")" = $'*.ipynb merge=olvex\n*.ipynb diff=olvex'
git init -q "$scratch/user-repo"
touch "$scratch/user-repo/x.ipynb"
run git -C "$scratch/user-repo" add x.ipynb
(cd "$scratch/user-repo" && run "$olvex" status && check "status sees the user's registration in any repository" test "$rc" = 0)
run "$olvex" unregister --global
check "unregister --global" test "$rc" = 0
check "... empties the user's registration" test -z "$(git config --global --get-regexp '^merge\.olvex\.' || true)"
check "... and its attributes line" test -z "$(cat "$XDG_CONFIG_HOME/git/attributes")"

git config --global core.attributesFile '~/my attributes'
run "$olvex" register --global
check "the user's core.attributesFile is used" test "$(cat "$HOME/my attributes")" = $'*.ipynb merge=olvex\n*.ipynb diff=olvex'
"$olvex" unregister --global >/dev/null
git config --global --unset core.attributesFile

run "$olvex" register --system --name sysolvex
check "register --system" test "$rc" = 0
check "... sets the system config" test "$(git config --system merge.sysolvex.driver)" = "$(line_for "$olvexmerge")"
check "... and the system attributes file" test "$(cat "$scratch/etc/gitattributes")" = $'*.ipynb merge=sysolvex\n*.ipynb diff=sysolvex'
run "$olvex" unregister --system --name sysolvex
check "unregister --system" test "$rc" = 0
check "... empties the system config" test -z "$(git config --system --list)"

# --- git runs the driver line as registered -------------------------------------------------
# A stand-in driver in a folder whose name the shell and git's placeholders would both mangle
# records the arguments it gets and whether each named file exists; it keeps %A as it is.
odd="$scratch/odd \$dir \"x\"/it's 100%A"
mkdir -p "$odd"
cat >"$odd/olvexmerge" <<DRIVER
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a"; case "\$a" in --*-file=*) test -f "\${a#*=}" && echo exists;; esac; done >"$scratch/args"
pwd >>"$scratch/args"
DRIVER
chmod +x "$odd/olvexmerge"

# notebook FOLDER PATH SOURCE-LINE RATE: writes a small pipeline notebook.
notebook() {
  cat >"$1/$2" <<NOTEBOOK
{
  "cells": [
    {"cell_type": "code", "id": "a1", "source": ["$3\n"], "outputs": [], "execution_count": null,
     "metadata": {"canvas": {"id": "a1", "name": "load", "parents": [], "comments": []}}},
    {"cell_type": "code", "id": "b2", "source": ["train()\n"], "outputs": [], "execution_count": null,
     "metadata": {"canvas": {"id": "b2", "name": "train", "parents": [{"id": "a1", "name": "load"}], "comments": []}}}
  ],
  "metadata": {"canvas": {"parameters": [{"name": "rate", "type": "float", "value": $4}]}},
  "nbformat": 4, "nbformat_minor": 5
}
NOTEBOOK
}

# diverge REPO PATH: a base commit, then branch "side" and main change the notebook.
diverge() {
  notebook "$1" "$2" "x = 1" 0.5
  git -C "$1" add -A && git -C "$1" commit -qm base
  git -C "$1" checkout -qb side
  notebook "$1" "$2" "x = 1" 0.7
  git -C "$1" commit -qam "side: rate"
  git -C "$1" checkout -q main
  notebook "$1" "$2" "x = 2" 0.5
  git -C "$1" commit -qam "main: source"
}

git init -q "$scratch/odd-repo"
cd "$scratch/odd-repo"
run "$olvex" register --driver "$odd/olvexmerge"
check "register a driver with an awkward path" test "$rc" = 0
mkdir "sub dir"
diverge "$scratch/odd-repo" "sub dir/-my nb.ipynb"
run git merge -q --no-edit side
check "git merge runs the registered driver" test -f "$scratch/args"
args=$(cat "$scratch/args" 2>/dev/null || true)
check "%O, %A and %B arrive as existing files" test "$(grep -c '^exists$' <<<"$args")" = 3
check "--base-file, --current-file and --incoming-file in this order" \
  test "$(grep -oE '^--((base|current|incoming)-file|file-path)=' <<<"$args" | tr -d '\n')" = "--base-file=--current-file=--incoming-file=--file-path="
check "git's own labels: %L expanded, %S %X %Y as this git passes them" \
  test "$(grep -E '^--(marker-size|[a-z]*-label)=' <<<"$args" | tr '\n' ' ')" = "--marker-size=7 --ancestor-label=%S --current-label=%X --incoming-label=%Y "
check "%P arrives as the work-tree path, spaces and leading '-' intact" contains "$args" "--file-path=sub dir/-my nb.ipynb"
check "the driver runs in the work tree's top folder" test "$(tail -n 1 <<<"$args")" = "$scratch/odd-repo"

# --- a real merge through olvexmerge --------------------------------------------------------
git init -q "$scratch/merge-repo"
cd "$scratch/merge-repo"
"$olvex" register >/dev/null
diverge "$scratch/merge-repo" "pipeline.ipynb"
GIT_TRACE="$scratch/trace" run git merge --no-edit side
check "git merge through olvexmerge succeeds" test "$rc" = 0
check "... running olvexmerge" grep -q "olvexmerge --base-file=" "$scratch/trace"
check "... which says what it did in one line" test "$(err)" = "olvexmerge: pipeline.ipynb: took 1 parameter from the incoming side; no conflicts"
check "... a valid notebook" python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["cells"]) >= 2' pipeline.ipynb
check "... keeping the current branch's source" grep -qF '"x = 2\n"' pipeline.ipynb
check "... and committed the merge" test "$(git rev-list --count HEAD)" = 4
run "$olvex" check pipeline.ipynb
check "olvex check finds no conflicts in it" test "$rc" = 0
check "... and the incoming branch's parameter" python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["metadata"]["canvas"]["parameters"] == [{"name": "rate", "type": "float", "value": 0.7}]' pipeline.ipynb

# Conflicting changes on both branches: in git mode git stops, the notebook unmerged.
git checkout -q -b c-side main
notebook . pipeline.ipynb "x = 3" 0.9
git commit -qam "c-side"
git checkout -q -b c-main main
notebook . pipeline.ipynb "x = 4" 0.8
git commit -qam "c-main"
run git merge --no-edit c-side
check "in git mode a merge with conflicts stops" test "$rc" = 1
check "... git reporting the conflict" contains "$(out)" "CONFLICT (content): Merge conflict in pipeline.ipynb"
check "... the summary naming what conflicts" contains "$(err)" \
  'olvexmerge: pipeline.ipynb: merged 1 source; conflicts in cell "load" and parameter "rate"' 
check "... the notebook unmerged" test "$(git ls-files -u -- pipeline.ipynb | wc -l)" = 3
check "... and nothing committed" test "$(git rev-parse HEAD)" = "$(git rev-parse c-main)"
git merge --abort

# The plain line: the merge itself succeeds, and the README's hook line, as the pre-commit and
# the pre-merge-commit hook, keeps the merge from being committed.
"$olvex" register --plain >/dev/null
export PATH="$(dirname "$olvex"):$PATH"
for hook in pre-commit pre-merge-commit; do
  printf '#!/bin/sh\n%s\n' "git diff --cached --name-only -z --diff-filter=ACMR -- '*.ipynb' | xargs -0 -r olvex check --" >".git/hooks/$hook"
  chmod +x ".git/hooks/$hook"
done
run git merge --no-edit c-side
check "the hook stops the merge commit of a notebook with conflicts" test "$rc" != 0
check "... naming the conflicts" contains "$(out)$(err)" 'pipeline.ipynb: parameter "<<< rate"'
check "... after a merge that marked them" grep -qF '"name": ">>> rate"' pipeline.ipynb
check "... and left a labelled region in the source" grep -qF '<<<<<<< pipeline.ipynb-current' pipeline.ipynb
check "... whose end names the incoming side" grep -qF '>>>>>>> pipeline.ipynb-incoming' pipeline.ipynb
run "$olvex" check pipeline.ipynb
check "olvex check finds them" test "$rc" = 1
check "... the source region" contains "$(out)" 'pipeline.ipynb: cell 1 "load": conflict markers in the source, lines 1, 3, 5'
check "... and both marked parameters" test "$(grep -c 'parameter ".*rate": the name carries' <<<"$(out)")" = 2
notebook . pipeline.ipynb "x = 4" 0.8
git add pipeline.ipynb
run git commit -qm "merge c-side, resolved"
check "once resolved, the merge commits" test "$rc" = 0
# The hook's "--" keeps a staged file named like an option a file.
notebook . -h.ipynb "x = 1" 0.1
git add -- -h.ipynb
run git commit -qm "a notebook named -h.ipynb"
check "the hook checks a staged file named -h.ipynb and lets it through" test "$rc" = 0
run "$olvex" check -- -h.ipynb
check "olvex check -- reads a file named like an option" test "$rc:$(out)" = "0:"
rm .git/hooks/pre-commit .git/hooks/pre-merge-commit

etc_after=$(stat -c '%n %Y %s' /etc/gitconfig /etc/gitattributes 2>/dev/null || true)
check "the machine's own git config was not touched" test "$etc_before" = "$etc_after"
finish
