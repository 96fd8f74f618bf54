#!/usr/bin/env bash
# git_views_test.sh OLVEX OLVEXMERGE: after `olvex register`, real git shows notebook changes
# through the views: git log -p, git show and git diff read the textconv form (hunk headers
# naming the cell), --diff=external makes git diff print the
# cell view, git difftool writes the page; olvex status reports it and unregister takes it away.
# (git diff --stat reads no textconv: it counts the stored text's lines, as without olvex.)
source "$(dirname "$0")/../packaging/lib.sh"
olvex=$(realpath "$1")
examples=$(cd "$(dirname "$0")/../../examples/pipeline" && pwd)
isolate_git

git init -q "$scratch/repo"
cd "$scratch/repo"
run "$olvex" register
check "register sets up git's diff too" contains "$(out)" "set diff.olvex.textconv = $olvex show --text"
check "... with the attributes line" test "$(cat .gitattributes)" = $'*.ipynb merge=olvex\n*.ipynb diff=olvex'
check "... and offers a difftool" test "$(git config difftool.olvex.cmd)" = "$olvex diff --html --open --title \"\$MERGED\" \"\$LOCAL\" \"\$REMOTE\""
run "$olvex" register
check "registering again changes nothing" contains "$(out)" "already registered"
run "$olvex" status
check "status reports the diff" contains "$(out)" "diff 'olvex': git diff, log -p and show read notebooks through $olvex show --text"

cp "$examples/base.ipynb" pipeline.ipynb
git add . && git commit -qm base
cp "$examples/current.ipynb" pipeline.ipynb
git commit -qam current

run git log -p -1 --color=never -- pipeline.ipynb
check "git log -p shows the cells, not JSON" contains "$(out)" '+    model = LogisticRegression(C=0.5 / lr, max_iter=200)'
check "... hunk headers name the cell" contains "$(out)" '@@ code cell "train" [c3]'
check "... an added cell whole" contains "$(out)" '+code cell "report" [e5]'
check "... a parameter's change" contains "$(out)" '+  epochs  int  20'
lacks_json() { lacks "$1" '"cell_type"'; }
check "... and no JSON" lacks_json "$(out)"

run git show --color=never HEAD
check "git show reads the same way" contains "$(out)" '+  comment: drop rows with a negative age too?'

run git diff --stat HEAD~1 HEAD
# git's --stat reads no textconv: it counts the changed lines of the stored text, as it does
# without olvex, and goes on working with the readable diff set up.
check "git diff --stat counts the lines that changed in the notebook" contains "$(out)" "pipeline.ipynb | 31 +"
run git diff --numstat HEAD~1 HEAD
check "... as --numstat does" test "$(out)" = "$(git diff --no-textconv --numstat HEAD~1 HEAD)"

cp "$examples/incoming.ipynb" pipeline.ipynb
run git diff --color=never
check "git diff of the work tree reads the same way" contains "$(out)" '+  colour: #e94e77'
run git diff --no-textconv
check "... and --no-textconv gives the JSON again" contains "$(out)" '"cell_type"'
git checkout -q pipeline.ipynb

# A file that is not a notebook is shown as it is, and git goes on.
printf 'not json\n' >broken.ipynb && git add broken.ipynb && git commit -qm broken
printf 'still not json\n' >broken.ipynb
run git diff --color=never broken.ipynb
check "a broken notebook is diffed as its text" contains "$(out)" '+still not json'
check "... with a note" contains "$(err)" "shown as it is"
git checkout -q broken.ipynb

# The cell view in git diff, on request.
run "$olvex" register --diff=external
check "register --diff=external adds the external diff" contains "$(out)" "set diff.olvex.command = $olvex diff --external --"
cp "$examples/incoming.ipynb" pipeline.ipynb
run git diff
check "git diff prints the cell view" contains "$(out)" 'changed code cell "clean" [b2]'
check "... with git's labels" contains "$(out)" '--- a/pipeline.ipynb'
run git -c color.diff=always diff
check "... in colour when git's config says so" contains "$(out)" $'\e[1;33mmodified\e[m'
run git log -p -1 --color=never -- pipeline.ipynb
check "git log -p keeps the textconv form" contains "$(out)" '@@ code cell "train" [c3]'
run git diff --stat
check "git diff --stat goes on working beside the external diff" contains "$(out)" "pipeline.ipynb |"
run "$olvex" status
check "status reports the external diff" contains "$(out)" "git diff shows the cell view"
run "$olvex" register
check "register without --diff=external takes it back" contains "$(out)" "removed diff.olvex.command"

# git difftool opens the page: a browser that copies the file it is given stands in.
printf '#!/bin/sh\ncp "$1" "%s/opened.html"\n' "$scratch" >"$scratch/bin/fake-browser" && chmod +x "$scratch/bin/fake-browser"
git config web.browser fake && git config browser.fake.cmd "$scratch/bin/fake-browser"
run git difftool --no-prompt --tool=olvex pipeline.ipynb
check "git difftool --tool=olvex writes the page and opens it" test -s "$scratch/opened.html"
check "... a page of the diff" grep -q 'id="olvex-data"' "$scratch/opened.html"
check "... titled with the notebook's path" grep -q '<h1>pipeline.ipynb' "$scratch/opened.html"
git checkout -q pipeline.ipynb

# Refusals and taking it away.
git config diff.other.textconv cat
run "$olvex" register --name other
check "a diff driver olvex did not write is refused" test "$rc" = 1
check "... changing nothing" test "$(git config merge.other.driver || echo none)" = none
run "$olvex" register --diff=none --name plain
check "--diff=none leaves git's diff alone" test "$(git config diff.plain.textconv || echo none)" = none
run "$olvex" unregister
check "unregister takes the diff away" test "$(git config --get-regexp '^(diff|difftool)\.olvex\.' || echo none)" = none
check "... and its attributes line" lacks "$(cat .gitattributes)" "diff=olvex"
run git log -p -1 --color=never -- pipeline.ipynb
check "git log -p is JSON again" contains "$(out)" '"cell_type"'

finish
