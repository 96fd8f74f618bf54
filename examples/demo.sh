#!/usr/bin/env bash
# Merges the example pipeline notebook (examples/pipeline/) with a real `git merge` through the
# driver, in a throw-away repository set up with `olvex register`, shows the merged notebook with
# `olvex show`, lists what is left to resolve with `olvex check`, and writes the page of what the
# merge changed on main (`olvex diff --html`).
#   usage: examples/demo.sh PATH/TO/olvexmerge [PAGE]
# olvex is taken from beside olvexmerge. PAGE (default: ./olvex-demo-merge.html) is where the
# page goes. With OLVEX_DEMO_KEEP=FILE the merged notebook is also copied to FILE.
set -euo pipefail
driver=$(realpath "${1:?usage: demo.sh PATH/TO/olvexmerge [PAGE]}")
olvex=${driver%/*}/olvex
page=$(realpath -m "${2:-olvex-demo-merge.html}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(mktemp -d "${TMPDIR:-/tmp}/olvex-demo.XXXXXX")
trap 'rm -rf "$repo"' EXIT
[[ -t 1 ]] && color=always || color=never

g() { git -C "$repo" -c user.name=demo -c user.email=demo@example.invalid "$@"; }
o() { (cd "$repo" && "$olvex" "$@"); }

g init -q -b main
echo "== olvex register (the merge driver, and git's diff for notebooks)"
o register
g add .gitattributes
cp "$here/pipeline/base.ipynb" "$repo/pipeline.ipynb"
g add pipeline.ipynb && g commit -q -m "base pipeline"
g checkout -q -b tuning
cp "$here/pipeline/incoming.ipynb" "$repo/pipeline.ipynb"
g commit -q -am "balanced classes, f1 metric, plot, recoloured clean"
g checkout -q main
cp "$here/pipeline/current.ipynb" "$repo/pipeline.ipynb"
g commit -q -am "regularisation, more epochs, report"

echo
echo "== git merge tuning (main has its own changes)"
# A merge that leaves conflicts in the notebook may stop before its commit (exit status 1).
g merge --no-edit tuning || echo "(the merge stopped: the notebook holds conflicts to resolve)"
[[ -n ${OLVEX_DEMO_KEEP:-} ]] && cp "$repo/pipeline.ipynb" "$OLVEX_DEMO_KEEP"

echo
echo "== olvex show pipeline.ipynb (the merged notebook)"
o show --color=$color pipeline.ipynb
echo "== olvex check pipeline.ipynb (what is left to resolve)"
o check pipeline.ipynb || true
echo
echo "== olvex diff --changed-only ORIG_HEAD -- pipeline.ipynb (what the merge changed on main)"
o diff --color=$color --changed-only ORIG_HEAD -- pipeline.ipynb
mkdir -p "$(dirname "$page")"
o diff --html ORIG_HEAD -- pipeline.ipynb -o "$page"
echo
echo "== the page of that diff, with the pipeline drawn: $page"
echo
echo "== git log --oneline --graph"
g log --oneline --graph
