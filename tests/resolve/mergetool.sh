#!/usr/bin/env bash
# mergetool.sh OLVEX OLVEXMERGE [SCREENS]: git mergetool for notebooks in a real terminal. olvex register
# writes the tool's entry; git mergetool, run in tmux, shows each conflict of a merge that
# stopped on a notebook and takes the answers typed at its prompt (send-keys); the screen is
# read back with capture-pane. A skipped conflict leaves the file unmerged (and git puts it
# back as it was), the answers standing for the next run; edits made between two runs are asked
# about; the last answer lets git stage the file. Then the entry's own
# registration: kept, updated, left alone when foreign, removed.
source "$(dirname "$0")/lib.sh"
olvex=$(realpath "$1")
olvexmerge=$(realpath "$2")
screens=${3:-$scratch}  # where the screens of the runs are kept, to look at
mkdir -p "$screens"
isolate_git
command -v tmux >/dev/null || { echo "tmux is needed"; exit 1; }

make_repo "$scratch/repo"
check "olvex register writes the merge tool's command" \
  test "$(git config mergetool.olvex.cmd)" = "$olvex mergetool -- \"\$MERGED\""
check "... and tells git to trust its exit status" test "$(git config mergetool.olvex.trustExitCode)" = true
git config mergetool.keepBackup false
run git merge feature
check "the merge stops on the notebook" test "$rc" = 1

# A terminal of its own: a tmux server on a socket in the scratch folder, ended at exit.
sock=$scratch/tmux.sock
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$scratch"' EXIT
tmux -S "$sock" -f /dev/null new-session -d -s t -x 200 -y 50 -c "$scratch/repo" "bash --norc --noprofile"
tmux -S "$sock" set-option -t t history-limit 5000 >/dev/null
screen() { tmux -S "$sock" capture-pane -p -J -S - -t t; }
on_screen() { screen | grep -qF -- "$1"; }
type_line() { tmux -S "$sock" send-keys -t t -l "$1" && tmux -S "$sock" send-keys -t t Enter; }
# wait_for TEXT [COUNT]: until the screen shows TEXT at least COUNT times (30 s at most).
wait_for() {
  local i
  for ((i = 0; i < 150; i++)); do
    (($(screen | grep -cF -- "$1") >= ${2:-1})) && return 0
    sleep 0.2
  done
  echo "  (waited in vain for: $1)"
  screen | tail -n 30 | sed 's/^/  | /'
  return 1
}
prompt="Take [c]urrent, [i]ncoming, [s]kip (leave it marked) or [q]uit?"
file=pipelines/train.ipynb

# --- first run: current, incoming, skip ------------------------------------------------------
type_line "PS1='$ '; clear"
type_line "git mergetool --tool=olvex"
check "git mergetool starts the tool, which shows the first conflict" wait_for "Conflict 1 of 3: cell \"load\""
check "... with the current side's lines" on_screen "| rows = data.read('train-v2.csv')"
check "... and the incoming side's" on_screen "| rows = data.read('train-small.csv')"
type_line "nonsense"
check "an answer it does not know brings the help" wait_for "  s, skip      leave them marked"
type_line "c"
check "the second conflict: the cell both sides changed" wait_for "Conflict 2 of 3: cell \"train\""
check "... showing how the incoming side differs, as olvex diff does" wait_for "    parents: + clean, - load"
type_line "i"
check "the third: the parameter, from the current value to the incoming one" wait_for "modified rate (float) = 0.2 → 0.3"
check "... and the ancestor's" on_screen "  the ancestor's: type \"float\", value 0.1"
type_line "s"
check "after the last answer the tool reports what is left" wait_for "1 conflict left marked; it stays unmerged"
check "... and git takes its exit status as a failed merge" wait_for "merge of $file failed"
screen >"$screens/mergetool-first-run.txt"
check "the file stays unmerged" test "$(git ls-files -u | wc -l)" = 3
check "... and git put it back as it was before the run" nb "$file" '"<<< train" in names(d) and "<<< rate" in params(d)'

# --- the answers stand: the next run asks only what was skipped ------------------------------
type_line "clear; git mergetool --tool=olvex"
check "the next run asks only about the skipped conflict" wait_for "Conflict 1 of 1: parameter \"rate\""
check "... the earlier answers standing" test "$(screen | grep -cF 'Conflict 1 of')" = 1
type_line "q"
check "quitting leaves it unmerged" wait_for "merge of $file failed"
check "... in the index" test "$(git ls-files -u | wc -l)" = 3

# --- an edit in between, declined and then accepted ------------------------------------------
python3 - "$file" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["cells"][0]["source"].append("# a note\n")
open(sys.argv[1], "w").write(json.dumps(d, indent=1) + "\n")
PY
edited=$(sha1sum <"$file")
type_line "clear; git mergetool --tool=olvex"
check "a file edited since the last run is asked about" wait_for "was changed since the merge or the last olvex resolve wrote it"
type_line "n"
check "... and declining changes nothing" wait_for "Nothing changed."
wait_for "merge of $file failed" >/dev/null
check "... in the file" test "$(sha1sum <"$file")" = "$edited"
type_line "clear; git mergetool --tool=olvex"
wait_for "was changed since the merge" >/dev/null
type_line "y"
check "accepting keeps a copy and asks only about what is left" wait_for "Conflict 1 of 1: parameter \"rate\""
check "... the copy holding the edit" grep -qF "# a note" .git/olvex/resolve/*.replaced
type_line "i"
check "with nothing left the tool says so" wait_for "$file: no conflict left"
type_line "echo done-\$?"
wait_for "done-0" >/dev/null
screen >"$screens/mergetool-last-run.txt"
check "... and git stages the file" test "$(git ls-files -u | wc -l)" = 0
check "the result: current load, incoming train, incoming rate" \
  nb "$file" 'names(d) == ["load", "train", "evaluate", "clean"] and source(d, "load") == f"import data\nrows = data.read({q}train-v2.csv{q})\n" and parents(d, "train") == ["clean-0004"] and params(d) == {"rate": 0.3, "epochs": 3}'
run "$olvex" check "$file"
check "... which olvex check calls clean" test "$rc" = 0
run git commit --no-edit
check "the merge commits" test "$rc" = 0

# --- the entry's registration ----------------------------------------------------------------
run "$olvex" register
check "registering again leaves the entry as it is" lacks "$(out)" "mergetool"
git config mergetool.olvex.cmd "/old/place/olvex mergetool -- \"\$MERGED\""
run "$olvex" register
check "an entry of ours naming another olvex is updated" contains "$(out)" "set mergetool.olvex.cmd = $olvex mergetool -- \"\$MERGED\""
run "$olvex" unregister
check "unregister removes it" test -z "$(git config --get-regexp '^mergetool\.olvex\.' || true)"
check "... saying so" contains "$(out)" "removed mergetool.olvex"
git config mergetool.olvex.cmd "meld \"\$LOCAL\" \"\$MERGED\" \"\$REMOTE\""
run "$olvex" register
check "a tool of that name that olvex did not write is left alone" test "$(git config mergetool.olvex.cmd)" = "meld \"\$LOCAL\" \"\$MERGED\" \"\$REMOTE\""
check "... saying so" contains "$(out)" "left mergetool.olvex alone"
run "$olvex" unregister
check "... and unregister leaves it too" test "$(git config mergetool.olvex.cmd)" = "meld \"\$LOCAL\" \"\$MERGED\" \"\$REMOTE\""

finish
