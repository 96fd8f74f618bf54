#!/usr/bin/env bash
# Merges the example pipeline notebook (examples/pipeline/) with a real `git merge` through the
# driver, in a throw-away repository, and prints what was merged and where conflicts were marked.
#   usage: examples/demo.sh PATH/TO/olvexmerge
# With OLVEX_DEMO_KEEP=FILE the merged notebook is also copied to FILE.
set -euo pipefail
driver=$(realpath "${1:?usage: demo.sh PATH/TO/olvexmerge}")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(mktemp -d "${TMPDIR:-/tmp}/olvex-demo.XXXXXX")
trap 'rm -rf "$repo"' EXIT

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }  # single-quoted for the shell git runs drivers with
g() { git -C "$repo" -c user.name=demo -c user.email=demo@example.invalid "$@"; }

g init -q -b main
cp "$here/pipeline/base.ipynb" "$repo/pipeline.ipynb"
g add pipeline.ipynb && g commit -q -m "base pipeline"
g checkout -q -b tuning
cp "$here/pipeline/incoming.ipynb" "$repo/pipeline.ipynb"
g commit -q -am "balanced classes, f1 metric, plot, recoloured clean"
g checkout -q main
cp "$here/pipeline/current.ipynb" "$repo/pipeline.ipynb"
g commit -q -am "regularisation, more epochs, report"

# Register the driver for notebooks, as a user would: with olvex register (git mode: git stops
# on a conflicting notebook), or by hand with the plain line when olvex is not beside the driver.
if [[ -x ${driver%/*}/olvex ]]; then
  echo "== olvex register"
  (cd "$repo" && "${driver%/*}/olvex" register --driver "$driver")
else
  echo '*.ipynb merge=olvex' >"$repo/.gitattributes"
  g config merge.olvex.name "pipeline notebook merge"
  g config merge.olvex.driver "$(quote "$driver") --base-file %O --current-file %A --incoming-file %B --file-path %P"
fi
echo

echo "== git merge tuning (main has its own changes)"
g merge --no-edit tuning || echo "(git stopped: the notebook is unmerged until its conflicts are resolved and it is added)"
echo
echo "== the merged pipeline.ipynb"
python3 - "$repo/pipeline.ipynb" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
for cell in doc["cells"]:
    canvas = cell["metadata"].get("canvas", {})
    name = canvas.get("name") or "(%s cell)" % cell["cell_type"]
    flag = "  <- conflict: both sides" if name.startswith(("<<< ", ">>> ")) else ""
    print("cell %-14s id=%s%s" % (name, canvas.get("id"), flag))
    src = "".join(cell.get("source", []))
    if "<<<<<<< " in src:
        print("    source holds a conflict region:")
        for line in src.splitlines():
            print("      | " + line)
    for c in canvas.get("comments", []):
        print("    comment: %s" % c)
for p in doc["metadata"]["canvas"]["parameters"]:
    flag = "  <- conflict" if p["name"].startswith(("<<< ", ">>> ")) else ""
    print("parameter %-12s = %s%s" % (p["name"], p["value"], flag))
PY
[[ -n ${OLVEX_DEMO_KEEP:-} ]] && cp "$repo/pipeline.ipynb" "$OLVEX_DEMO_KEEP"
if [[ -x ${driver%/*}/olvex ]]; then
  echo
  echo "== olvex check pipeline.ipynb (what is left to resolve)"
  (cd "$repo" && "${driver%/*}/olvex" check pipeline.ipynb) || true
fi
echo
echo "== git status --short"
g status --short
echo
echo "== git log --oneline --graph"
g log --oneline --graph
