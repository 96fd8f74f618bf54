#!/usr/bin/env bash
# fallback.sh OLVEX OLVEXMERGE: files the driver cannot merge cell by cell (a plain notebook, a
# file an earlier text merge left with conflict markers, add/add of plain notebooks, a file git
# counts as binary) merge as git merges them without the driver.
#
# Each case is merged twice from the same commits: in the repository, through the registered
# driver, and in a clone that has no driver registered (git then merges the file itself). The
# work-tree files must be the same bytes, apart from the conflict labels where this git does
# not hand them to drivers (%S, %X, %Y came with git 2.44), and git must stop alike.
source "$(dirname "$0")/../packaging/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
nb="python3 $(realpath "$(dirname "$0")")/nb.py"
isolate_git
export PATH="$(dirname "$olvex"):$PATH" GIT_EDITOR=true

version=$(git version | sed -n 's/^git version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
read -r major minor <<<"$version"
labels_passed=$((major > 2 || (major == 2 && minor >= 44)))

# Marker lines with their labels cut off, for a git that cannot tell the driver its labels.
comparable() {
  if ((labels_passed)); then cat "$1"; else sed -E 's/^(<{7,}|>{7,}|[|]{7,}) .*/\1/' "$1"; fi
}

plain_base=(--plain "load=import data|x = 1|y = 1" "train=train(x)" "eval=score()")
plain_current=(--plain "load=import data|x = 3|y = 1" "train=train(x)" "eval=score()")
plain_conflict=(--plain "load=import data|x = 2|y = 1" "train=train(x)" "eval=score()")
plain_clean=(--plain "load=import data|x = 1|y = 1" "train=train(x)" "eval=score(full=True)")

# case NAME SETUP: SETUP builds the commits in the current repository, ending on main with the
# branch "side" to merge; then both merges run and are compared.
case_() {
  local name=$1 setup=$2
  local repo="$scratch/$name" clone="$scratch/$name.no-driver"
  git init -q "$repo"
  cd "$repo"
  "$olvex" register >/dev/null
  git add .gitattributes && git commit -qm "attributes"
  "$setup"
  git clone -q --no-checkout "$repo" "$clone"
  git -C "$clone" checkout -q main
  git -C "$clone" branch -q side origin/side
  for c in merge.conflictStyle; do
    if value=$(git config "$c"); then git -C "$clone" config "$c" "$value"; fi
  done

  run git merge --no-edit side
  local with_rc=$rc with_err
  with_err=$(err)
  cp nb.ipynb "$scratch/with" 2>/dev/null || : >"$scratch/with"
  local with_unmerged
  with_unmerged=$(git ls-files -u | wc -l)
  cd "$clone"
  run git merge --no-edit side
  check "$name: git stops as it does without the driver" test "$with_rc:$with_unmerged" = "$rc:$(git ls-files -u | wc -l)"
  check "$name: the same file as git's own merge" cmp -s <(comparable "$scratch/with") <(comparable nb.ipynb)
  check "$name: one line naming the path and why" test "$(grep -c '^olvexmerge: nb.ipynb: .*; merged it as text ' <<<"$with_err")" = 1
  if ((rc != 0)); then
    check "$name: the path left unmerged" test "$with_unmerged" -gt 0
  fi
  cd "$repo"
}

plain_notebook_conflict() {
  $nb write nb.ipynb "${plain_base[@]}" && git add nb.ipynb && git commit -qm base
  git checkout -qb side && $nb write nb.ipynb "${plain_conflict[@]}" && git commit -qam side
  git checkout -q main && $nb write nb.ipynb "${plain_current[@]}" && git commit -qam main
}
case_ "plain notebook, conflicting edits" plain_notebook_conflict

plain_notebook_clean() {
  $nb write nb.ipynb "${plain_base[@]}" && git add nb.ipynb && git commit -qm base
  git checkout -qb side && $nb write nb.ipynb "${plain_clean[@]}" && git commit -qam side
  git checkout -q main && $nb write nb.ipynb "${plain_current[@]}" && git commit -qam main
}
case_ "plain notebook, edits apart" plain_notebook_clean

diff3_and_marker_size() {
  git config merge.conflictStyle diff3
  printf '*.ipynb conflict-marker-size=10\n' >>.gitattributes && git commit -qam "marker size"
  plain_notebook_conflict
}
case_ "diff3 style, marker size 10" diff3_and_marker_size
check "... the labels of the base and a marker of 10" grep -q '^|||||||||| ' "$scratch/with"

# A notebook whose current version an earlier text merge left with conflict markers (no longer
# JSON); the incoming side edits another cell.
damaged_current() {
  $nb write nb.ipynb "${plain_base[@]}" && git add nb.ipynb && git commit -qm base
  git checkout -qb side && $nb write nb.ipynb "${plain_clean[@]}" && git commit -qam side
  git checkout -q main
  sed -e 's/"x = 1\\n",/<<<<<<< HEAD\n    "x = 3\\n",\n=======\n    "x = 2\\n",\n>>>>>>> other/' nb.ipynb >nb.tmp
  mv nb.tmp nb.ipynb && git commit -qam "committed with markers"
}
case_ "a file with conflict markers" damaged_current

both_added() {
  git checkout -qb side && $nb write nb.ipynb "${plain_conflict[@]}" && git add nb.ipynb && git commit -qm "side adds"
  git checkout -q main && $nb write nb.ipynb "${plain_current[@]}" && git add nb.ipynb && git commit -qm "main adds"
}
case_ "both branches add a plain notebook" both_added

# Both branches add a pipeline notebook: the empty ancestor reads as a notebook without cells,
# so the cells merge one by one; only where both add one cell id differently does the cell
# merge give up, and the file merges as text.
both_added_one_id() {
  git checkout -qb side && $nb write nb.ipynb "load=x = 2" "train=fit()" && git add nb.ipynb && git commit -qm "side adds"
  git checkout -q main && $nb write nb.ipynb "load=x = 3" && git add nb.ipynb && git commit -qm "main adds"
}
case_ "both branches add a cell id differently" both_added_one_id
git init -q "$scratch/added-apart"
cd "$scratch/added-apart"
"$olvex" register >/dev/null
git add .gitattributes && git commit -qm "attributes"
git checkout -qb side && $nb write nb.ipynb "train=fit()" && git add nb.ipynb && git commit -qm "side adds"
git checkout -q main && $nb write nb.ipynb "load=x = 3" && git add nb.ipynb && git commit -qm "main adds"
run git merge --no-edit side
check "both branches add notebooks of other cells: merged cell by cell and committed" test "$rc:$(git ls-files -u)" = "0:"
check "... holding the cells of both" test "$(grep -o '"name": "\(load\|train\)"' nb.ipynb | wc -l)" = 2
check "... without a text merge" lacks "$(err)" "merged it as text"

binary() {
  printf 'base\0\n' >nb.ipynb && git add nb.ipynb && git commit -qm base
  git checkout -qb side && printf 'side\0\n' >nb.ipynb && git commit -qam side
  git checkout -q main && printf 'main\0\n' >nb.ipynb && git commit -qam main
}
# git keeps the current version of a file it counts as binary, and so does the driver.
git init -q "$scratch/binary"
cd "$scratch/binary"
"$olvex" register >/dev/null
git add .gitattributes && git commit -qm "attributes"
binary
run git merge --no-edit side
check "binary: git stops" test "$rc:$(git ls-files -u | wc -l)" = "1:3"
check "... keeping the current version, as git does" cmp -s nb.ipynb <(printf 'main\0\n')
check "... the driver saying why" contains "$(err)" "git merge-file cannot merge the three versions as text"

finish
