#!/usr/bin/env bash
# layout.sh OLVEX OLVEXMERGE: a merge through the registered driver keeps the notebook editor's
# layout (indent 1, raw UTF-8, a final line feed), so that git shows only the lines that changed:
# the merge commit's diff against its first parent is the incoming branch's own diff, line for
# line, and the file is what the editor would write for the merged notebook. Also for ASCII
# escapes and indent 2.
source "$(dirname "$0")/../packaging/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
nb="python3 $(realpath "$(dirname "$0")")/nb.py"
isolate_git
export GIT_EDITOR=true

# Parent entries by id alone, as every merge leaves them (the merge's parent clean-up).
cells_base=("load=import données|x = 1" "clean=df = df.dropna()" "train=fit(x)|log(\"entraîné\")" "@rate=0.5")
cells_main=("load=import données|x = 3" "clean=df = df.dropna()" "train=fit(x)|log(\"entraîné\")" "@rate=0.5")
cells_side=("load=import données|x = 1" "clean=df = df.dropna()" "train=fit(x, epochs=2)|log(\"entraîné\")" "@rate=0.7")
cells_merged=("load=import données|x = 3" "clean=df = df.dropna()" "train=fit(x, epochs=2)|log(\"entraîné\")" "@rate=0.7")

for layout in "editor:--indent 1" "ascii, indent 2:--indent 2 --ascii"; do
  name=${layout%%:*}
  read -r -a flags <<<"${layout#*:}"
  repo="$scratch/${name//[ ,]/}"
  git init -q "$repo"
  cd "$repo"
  "$olvex" register >/dev/null
  git add .gitattributes && git commit -qm attributes
  $nb write nb.ipynb --id-parents "${flags[@]}" "${cells_base[@]}" && git add nb.ipynb && git commit -qm base
  git checkout -qb side
  $nb write nb.ipynb --id-parents "${flags[@]}" "${cells_side[@]}" && git commit -qam side
  git checkout -q main
  $nb write nb.ipynb --id-parents "${flags[@]}" "${cells_main[@]}" && git commit -qam main
  $nb write "$scratch/expected" --id-parents "${flags[@]}" "${cells_merged[@]}"

  run git merge --no-edit side
  check "$name: the merge commits" test "$rc:$(git rev-list --count HEAD)" = "0:5"
  check "$name: the file is what the editor writes for the merged notebook" cmp -s nb.ipynb "$scratch/expected"
  check "$name: git diff --stat of the merge shows the incoming branch's lines only (raw lines, no textconv)" \
    test "$(git diff --no-textconv --numstat HEAD^1 HEAD)" = "$(git diff --no-textconv --numstat side~1 side)"
  check "$name: ... which are few" test "$(git diff --no-textconv --numstat HEAD^1 HEAD | cut -f1,2)" = $'2\t2'
done

finish
