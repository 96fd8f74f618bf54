#!/usr/bin/env bash
# commands.sh OLVEX OLVEXMERGE: the git commands a team uses every day, each through the driver
# as `olvex register` sets it up, once with a conflicting notebook edit and once without.
#
# With a conflict git must stop: the notebook unmerged (its three stages in the index), the work
# tree holding the valid, marked notebook, nothing committed; resolving, `git add` and going on
# must then work. Without one, the command completes with both edits. At the end no commit of
# any scenario may hold a conflict mark.
source "$(dirname "$0")/../packaging/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
nb="python3 $(realpath "$(dirname "$0")")/nb.py"
isolate_git
export PATH="$(dirname "$olvex"):$PATH" GIT_EDITOR=true
unset GIT_SEQUENCE_EDITOR

# The notebook of every scenario and the edits made to it. The incoming edit touches the line
# the current edit touches ("conflict") or another cell ("clean").
base=("load=import data|x = 1" "train=train(x)" "eval=score()" "@rate=0.5")
current=("load=import data|x = 3" "train=train(x)" "eval=score()" "@rate=0.5")
incoming_conflict=("load=import data|x = 2" "train=train(x)" "eval=score()" "@rate=0.5")
incoming_clean=("load=import data|x = 1" "train=train(x, epochs=2)" "eval=score()" "@rate=0.5")
resolved=("load=import data|x = 5" "train=train(x)" "eval=score()" "@rate=0.5")
later=("load=import data|x = 4" "train=train(x)" "eval=score()" "@rate=0.5")
later_clean=("load=import data|x = 3" "train=train(x)" "eval=score(full=True)" "@rate=0.5")

# Every variant written once (python's start is slow); `write V` puts variant V in place.
mkdir "$scratch/fixtures"
for variant in base current incoming_conflict incoming_clean resolved later later_clean; do
  declare -n cells=$variant
  $nb write "$scratch/fixtures/$variant" "${cells[@]}"
done
unset -n cells
write() { cp "$scratch/fixtures/$1" nb.ipynb; }
commit() { write "$1" && git add nb.ipynb && git commit -qm "$2"; }
incoming() { echo "incoming_$kind"; }

# new_repo DIR: a repository with the driver registered and the base notebook committed.
new_repo() {
  git init -q "$1"
  cd "$1"
  "$olvex" register >/dev/null
  git add .gitattributes
  commit base "base"
}

# Each scenario: setup_X leaves the repository just before the command, run_X runs it (its
# status in $rc, its output in $scratch/out and err), stopped_X names the commit HEAD must be
# at when git stops for a conflict, finish_X goes on after `git add`.
setup_merge() { new_repo "$1"; git checkout -qb side; commit "$(incoming)" "side"; git checkout -q main; commit current "main"; }
run_merge() { run git merge --no-edit side; }
stopped_merge() { echo main; }
finish_merge() { run git commit --no-edit; }

setup_rebase() { setup_merge "$1"; git checkout -q side; }
run_rebase() { run git rebase main; }
stopped_rebase() { echo main; }
finish_rebase() { run git rebase --continue; }

setup_rebase_i() { setup_rebase "$1"; }
# The sequence editor rewrites the todo list as a person would: every "pick" spelled "p".
run_rebase_i() { GIT_SEQUENCE_EDITOR="sed -i -e 's/^pick /p /'" run git rebase -i main; }
stopped_rebase_i() { echo main; }
finish_rebase_i() { run git rebase --continue; }

setup_cherry_pick() { setup_merge "$1"; }
run_cherry_pick() { run git cherry-pick side; }
stopped_cherry_pick() { echo main; }
finish_cherry_pick() { run git cherry-pick --continue; }

# Reverting the current edit after a later commit changed the same line (or another cell).
setup_revert() {
  new_repo "$1"
  commit current "main"
  if [[ $kind == conflict ]]; then commit later "later"; else commit later_clean "later"; fi
}
run_revert() { run git revert --no-edit HEAD~1; }
stopped_revert() { echo main; }
finish_revert() { run git revert --continue; }

setup_am() { setup_merge "$1"; git format-patch -q -1 side --stdout >"$scratch/patch"; }
run_am() { run git am -3 "$scratch/patch"; }
stopped_am() { echo main; }
finish_am() { run git am --continue; }

# A clone whose upstream moved on; the clone registers the driver for itself.
setup_pull_rebase() {
  new_repo "$1.upstream"
  git clone -q "$1.upstream" "$1"
  commit "$(incoming)" "upstream"
  cd "$1"
  "$olvex" register >/dev/null
  commit current "local"
}
run_pull_rebase() { run git pull -q --rebase; }
stopped_pull_rebase() { echo origin/main; }
finish_pull_rebase() { run git rebase --continue; }

# The incoming edit made in the work tree and stashed; the current one committed meanwhile.
setup_stash_pop() { new_repo "$1"; write "$(incoming)"; git stash -q; commit current "main"; }
run_stash_pop() { run git stash pop; }
stopped_stash_pop() { echo main; }
finish_stash_pop() { run git stash drop -q; }

# The incoming edit made in the work tree; the branch checked out holds the current one.
setup_checkout_m() {
  new_repo "$1"
  git checkout -qb side
  commit current "side"
  git checkout -q main
  write "$(incoming)"
}
run_checkout_m() { run git checkout -m side; }
stopped_checkout_m() { echo side; }
finish_checkout_m() { rc=0; }

# has_lines TEXT...: the notebook holds each of the JSON texts.
has_lines() {
  local t
  for t in "$@"; do grep -qF -- "$t" nb.ipynb || return 1; done
}

no_commit_holds_marks() {
  local rev
  for rev in $(git rev-list --all) $(git stash list --format=%H); do
    if git grep -q -e '<<<<<<<' -e '"<<< ' -e '">>> ' "$rev" -- nb.ipynb; then
      echo "  commit $rev holds conflict marks"
      return 1
    fi
  done
}

for scenario in merge rebase rebase_i cherry_pick revert am pull_rebase stash_pop checkout_m; do
  for kind in conflict clean; do
    case $scenario in
      rebase_i) what="rebase -i" ;;
      pull_rebase) what="pull --rebase" ;;
      stash_pop) what="stash pop" ;;
      checkout_m) what="checkout -m" ;;
      *) what=${scenario//_/-} ;;
    esac
    what="$what ($kind)"
    dir="$scratch/$scenario-$kind"
    (
      failures=0
      "setup_$scenario" "$dir" >/dev/null
      "run_$scenario"
      if [[ $kind == conflict ]]; then
        # git checkout -m ends with status 0 after a conflict in a text file too.
        if [[ $scenario != checkout_m ]]; then check "$what: git stops" test "$rc" != 0; fi
        check "$what: the notebook is unmerged, its three stages in the index" \
          test "$(git ls-files -u -- nb.ipynb | wc -l)" = 3
        check "$what: the work tree holds a valid notebook, the conflict marked" \
          test "$(olvex check nb.ipynb >/dev/null 2>&1; echo $?)" = 1
        check "$what: the driver said what conflicts" grep -q 'olvexmerge: nb.ipynb: .*conflict' "$scratch/err"
        check "$what: nothing is committed" test "$(git rev-parse HEAD)" = "$(git rev-parse "$("stopped_$scenario")")"
        [[ $scenario == stash_pop ]] && check "$what: the stash is kept" test -n "$(git stash list)"
        write resolved
        git add nb.ipynb
        "finish_$scenario"
        check "$what: after git add, going on works" test "$rc" = 0
        check "$what: ... with nothing left unmerged" test -z "$(git ls-files -u)"
        check "$what: ... and the resolved notebook in place" cmp -s nb.ipynb "$scratch/fixtures/resolved"
        check "$what: ... and in the index" cmp -s <(git show :nb.ipynb) "$scratch/fixtures/resolved"
      else
        check "$what: completes" test "$rc" = 0
        check "$what: nothing unmerged" test -z "$(git ls-files -u)"
        check "$what: no conflict marked" olvex check nb.ipynb
        if [[ $scenario == revert ]]; then
          check "$what: the edit is taken back, the later one kept" has_lines '"x = 1"' '"score(full=True)"'
        else
          check "$what: both edits are in the notebook" has_lines '"x = 3"' '"train(x, epochs=2)"'
        fi
      fi
      [[ $scenario == stash_pop ]] && check "$what: the stash is dropped only once resolved" test -z "$(git stash list)"
      check "$what: no commit holds a conflict mark" no_commit_holds_marks
      exit $((failures > 0))
    ) || failures=$((failures + 1))
  done
done
finish
