#!/usr/bin/env bash
# resolve_git.sh OLVEX OLVEXMERGE: olvex resolve against real git. A merge, a rebase, a
# cherry-pick and a stash pop stop on a conflicted notebook; each is resolved by taking the
# incoming side for the cell "train" and then the current side for the rest, staged, and
# continued. Then: stages that are gone, edits made between two runs, names that no conflict
# has, a file that one side deleted, an add/add conflict, and three named files outside git.
source "$(dirname "$0")/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
isolate_git
export GIT_EDITOR=true

# resolve_twice: the two runs of the issue, from inside pipelines/, checked after each.
resolve_twice() {
  local what=$1 add=${2:-}
  cd pipelines
  run "$olvex" resolve train.ipynb --take incoming --cell train
  check "$what: the first run decides the cell and leaves the rest (exit 1)" test "$rc" = 1
  check "... saying what it took" contains "$(out)" 'pipelines/train.ipynb: cell "train" (both sides changed it in ways that do not fit together): took the incoming side'
  check "... and what is left" contains "$(out)" 'pipelines/train.ipynb: parameter "rate" (both sides changed it, differently): left marked'
  check "... keeping the incoming version under the cell's own ids, so no link dangles" \
    nb train.ipynb 'parents(d, "train") == ["clean-0004"] and parents(d, "evaluate") == ["train-0002"] and "<<< train" not in names(d) and ">>> train" not in names(d)'
  check "... the rest still marked" nb train.ipynb '"<<< rate" in params(d) and "<<<<<<<" in source(d, "load")'
  run "$olvex" resolve train.ipynb --take current $add
  check "$what: the second run decides the rest (exit 0)" test "$rc" = 0
  check "... saying that the first decision stands" contains "$(out)" 'cell "train" (both sides changed it in ways that do not fit together): took the incoming side (decided before)'
  check "... with the whole result as expected" resolved_as_expected train.ipynb
  run "$olvex" check train.ipynb
  check "... which olvex check calls clean, graph included" test "$rc" = 0
  check "... written in the current version's layout (indent 1, final line feed)" \
    python3 -c 'import json,sys; t=open(sys.argv[1]).read(); assert t == json.dumps(json.loads(t), indent=1, ensure_ascii=False) + "\n"' train.ipynb
  cd ..
}

# --- git merge -------------------------------------------------------------------------------
make_repo "$scratch/merge"
run git merge feature
check "git merge stops on the notebook" test "$rc" = 1
check "... leaving its three stages" test "$(git ls-files -u | wc -l)" = 3
chmod 640 pipelines/train.ipynb
resolve_twice "merge"
check "the file keeps its permission bits" test "$(stat -c %a pipelines/train.ipynb)" = 640
check "... and was not staged without --add" test "$(git ls-files -u | wc -l)" = 3
check "no new file is left beside it" test "$(ls -A pipelines)" = train.ipynb
git add pipelines/train.ipynb
run git commit --no-edit
check "the merge is committed" test "$rc" = 0
check "... as a merge" test "$(git rev-list --parents -n 1 HEAD | wc -w)" = 3
check "... holding the resolved notebook" resolved_as_expected pipelines/train.ipynb

# --- git rebase ------------------------------------------------------------------------------
# Rebasing feature onto main: the current side is main, the incoming side the feature commit.
make_repo "$scratch/rebase"
git checkout -q feature
run git rebase main
check "git rebase stops on the notebook" test "$rc" != 0
resolve_twice "rebase" --add
check "--add staged it" test "$(git ls-files -u | wc -l)" = 0
run git rebase --continue
check "the rebase continues to its end" test "$rc" = 0
check "... replaying the feature commit on main" test "$(git rev-parse HEAD~1)" = "$(git rev-parse main)"
check "... with the resolved notebook" resolved_as_expected pipelines/train.ipynb
check "its record is gone with the conflict" test -z "$(ls -A .git/olvex/resolve 2>/dev/null)"

# --- git cherry-pick -------------------------------------------------------------------------
make_repo "$scratch/cherry"
run git cherry-pick feature
check "git cherry-pick stops on the notebook" test "$rc" != 0
resolve_twice "cherry-pick" --add
run git cherry-pick --continue
check "the cherry-pick continues" test "$rc" = 0
check "... committing the resolved notebook" sh -c 'git show HEAD:pipelines/train.ipynb >"$1" && true' _ "$scratch/picked.ipynb"
check "... as resolved" resolved_as_expected "$scratch/picked.ipynb"

# --- git stash pop ---------------------------------------------------------------------------
# No command is under way here: the conflict lives in the index alone.
make_repo "$scratch/stash"
git checkout -q HEAD~1
cp "$fixtures/incoming.ipynb" pipelines/train.ipynb
git stash -q
git checkout -q main
run git stash pop
check "git stash pop stops on the notebook" test "$(git ls-files -u | wc -l)" -ge 2
resolve_twice "stash pop" --add
check "the stash pop conflict is resolved and staged" test "$(git ls-files -u | wc -l)" = 0

# --- between runs: stages gone, edits, wrong names -------------------------------------------
make_repo "$scratch/edits"
git merge feature >/dev/null 2>&1 || true
file=pipelines/train.ipynb
run "$olvex" resolve "$file" --take incoming --cell nope --parameter rate
check "a name that no conflict has is refused (exit 1)" test "$rc" = 1
check "... naming it and the conflicts there are" contains "$(err)" 'no conflict concerns the cell "nope" (its conflicts: cell "load", cell "train", parameter "rate"); nothing changed'
before=$(sha1sum <"$file")
check "... changing nothing" test "$(sha1sum <"$file")" = "$before"
"$olvex" resolve "$file" --take incoming --cell train >/dev/null || true
python3 - "$file" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["cells"][0]["source"].append("print('edited by hand')\n")
open(sys.argv[1], "w").write(json.dumps(d, indent=1) + "\n")
PY
edited=$(sha1sum <"$file")
run "$olvex" resolve "$file" --take current
check "a file edited since the last run is refused (exit 1)" test "$rc" = 1
check "... saying why and how to go on" contains "$(err)" "changed since the merge or the last olvex resolve wrote it"
check "... --force" contains "$(err)" "--force"
check "... leaving the edits in place" test "$(sha1sum <"$file")" = "$edited"
run "$olvex" resolve "$file" --take current --force
check "--force writes it anyway" test "$rc" = 0
check "... building on the earlier decision" resolved_as_expected "$file"
copy=$(sed -n 's/.*its present content is kept in //p' "$scratch/out")
check "... keeping a copy of the edited file" test "$(sha1sum <"$copy")" = "$edited"
run "$olvex" resolve "$file" --take incoming
check "a run with nothing left to decide changes nothing" test "$rc" = 0
check "... and says so" contains "$(out)" "nothing new to decide"
check "... leaving the earlier decisions" resolved_as_expected "$file"
run "$olvex" resolve "$file" --take current --cell train
check "naming a decided cell again with the other side changes that decision" test "$rc" = 0
check "... saying so" contains "$(out)" 'cell "train" (both sides changed it in ways that do not fit together): took the current side (instead of the incoming side, as before)'
check "... to the current version, one cell still, its links whole" \
  nb "$file" 'source(d, "train") == "model = fit(rows, rate, epochs)\n" and names(d).count("train") == 1 and parents(d, "evaluate") == ["train-0002"]'
git add "$file"
staged=$(sha1sum <"$file")
run "$olvex" resolve "$file" --take incoming
check "once staged, there is nothing to resolve (exit 1)" test "$rc" = 1
check "... saying so" contains "$(err)" "git's index holds no conflict for it"
check "... and the file is left alone" test "$(sha1sum <"$file")" = "$staged"
git checkout -q -m "$file"
run "$olvex" resolve "$file" --take current
check "after git checkout -m recreates the conflict, a run starts from the merge again" test "$rc" = 0
check "... deciding everything for the current side" \
  nb "$file" 'source(d, "train") == "model = fit(rows, rate, epochs)\n" and "clean" in names(d) and params(d)["rate"] == 0.2'
git commit -qam "merged" 2>/dev/null || true

# --- a deleted side, an add/add conflict -----------------------------------------------------
make_repo "$scratch/deleted"
git rm -q pipelines/train.ipynb && git commit -qm "main: no training"
git merge feature >/dev/null 2>&1 || true
run "$olvex" resolve pipelines/train.ipynb --take incoming
check "a file that one side deleted is not for olvex resolve (exit 1)" test "$rc" = 1
check "... saying what git can do" contains "$(err)" "the current side deleted the file"

make_repo "$scratch/addadd"
added() {  # added ID NAME RATE: a notebook with one cell and one parameter
  printf '{"cells": [{"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "%s", "name": "%s"}}}], "metadata": {"canvas": {"parameters": [{"name": "rate", "value": %s}]}}}\n' "$1" "$2" "$3"
}
git checkout -q feature && added f-1 load 0.3 >pipelines/new.ipynb && git add . && git commit -qm "feature: new"
git checkout -q main && added m-1 load 0.2 >pipelines/new.ipynb && git add . && git commit -qm "main: new"
git merge feature >/dev/null 2>&1 || true
check "both sides adding a notebook stops the merge" test "$(git ls-files -u pipelines/new.ipynb | wc -l)" = 2
run "$olvex" resolve pipelines/new.ipynb --take incoming --add
check "an add/add conflict resolves against an empty ancestor" test "$rc" = 0
check "... keeping the incoming cell and parameter" nb pipelines/new.ipynb 'names(d) == ["load"] and d["cells"][0]["metadata"]["canvas"]["id"] == "f-1" and params(d) == {"rate": 0.3}'

git commit -qam "added" 2>/dev/null || true
git checkout -q feature && printf '{"cells": [], "metadata": {"kernel": "a"}}\n' >plain.ipynb && git add . && git commit -qm "feature: plain"
git checkout -q main && printf '{"cells": [], "metadata": {"kernel": "b"}}\n' >plain.ipynb && git add . && git commit -qm "main: plain"
git merge feature >/dev/null 2>&1 || true
before=$(sha1sum <plain.ipynb)
run "$olvex" resolve plain.ipynb --take incoming
check "a notebook without pipeline metadata is not for olvex resolve (exit 3)" test "$rc" = 3
check "... saying which version and what to do" contains "$(err)" "plain.ipynb: current version:"
check "... resolve it as text" contains "$(err)" "resolve this file as text"
check "... leaving it alone" test "$(sha1sum <plain.ipynb)" = "$before"

# --- outside git -----------------------------------------------------------------------------
mkdir "$scratch/plain"
cd "$scratch/plain"
cp "$fixtures"/*.ipynb .
named=(--base base.ipynb --current current.ipynb --incoming incoming.ipynb)
run "$olvex" resolve merged.ipynb --take incoming --cell train
check "outside git without the three versions: a usage error" test "$rc" = 2
check "... saying what to name" contains "$(err)" "--base, --current and --incoming"
run "$olvex" resolve current.ipynb --take incoming "${named[@]}"
check "writing over one of the versions is refused (exit 2)" test "$rc" = 2
check "... leaving it as it was" cmp -s current.ipynb "$fixtures/current.ipynb"
run "$olvex" resolve merged.ipynb --take incoming --cell train "${named[@]}"
check "three named files: the first run writes FILE" test "$rc" = 1
run "$olvex" resolve merged.ipynb --take current "${named[@]}"
check "... the second builds on it" test "$rc" = 0
check "... to the same result as in git" resolved_as_expected merged.ipynb
check "... keeping the decisions in the user's state folder" test -n "$(ls "$HOME/.local/state/olvex/resolve")"
run "$olvex" resolve merged.ipynb --take current --add "${named[@]}"
check "--add with named files is a usage error" test "$rc" = 2

# A cell without a name is named by its canvas id.
note() {  # note LINE: a notebook whose one cell has no name
  printf '{"cells": [{"cell_type": "markdown", "source": ["# Notes\\n", "%s\\n"], "metadata": {"canvas": {"id": "note-1"}}}], "metadata": {"canvas": {"parameters": []}}}\n' "$1"
}
note "ancestor" >b.ipynb && note "ours" >c.ipynb && note "theirs" >i.ipynb
run "$olvex" resolve notes.ipynb --take incoming --cell note-1 --base b.ipynb --current c.ipynb --incoming i.ipynb
check "a cell without a name is decided by its canvas id" test "$rc" = 0
check "... saying which" contains "$(out)" 'a cell without a name (id note-1) (both sides edited the same lines of its source): took the incoming side'
check "... taking its lines" nb notes.ipynb 'd["cells"][0]["source"] == ["# Notes\n", "theirs\n"]'

finish
