#!/usr/bin/env bash
# The README's demo: a real `git merge` of the example pipeline through the driver gives the
# merged notebook that the merge rules call for, with its conflicts marked.
#   usage: demo_test.sh PATH/TO/olvexmerge
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$(mktemp)
trap 'rm -f "$out" "$out.html"' EXIT
OLVEX_DEMO_KEEP=$out "$here/../../examples/demo.sh" "$1" "$out.html" >/dev/null
grep -q 'id="olvex-data"' "$out.html" || { echo "FAIL: the demo wrote no page of the merge's diff"; exit 1; }
python3 - "$out" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
cells = {c["metadata"]["canvas"]["id"]: c for c in doc["cells"]}
canvas = lambda i: cells[i]["metadata"]["canvas"]
src = lambda i: "".join(cells[i]["source"])
checks = [
    ("cell order", [c["metadata"]["canvas"]["id"] for c in doc["cells"]] == ["doc", "a1", "b2", "c3", "d4", "e5", "f6"]),
    ("train holds one labelled conflict region", src("c3").count("<<<<<<< pipeline.ipynb-current\n") == 1
        and src("c3").count(">>>>>>> pipeline.ipynb-incoming\n") == 1),
    ("clean gains the incoming comment and keeps its colour",
        canvas("b2")["comments"] == ["drop rows with a negative age too?", "looks good"] and canvas("b2")["headerColor"] == "#4a90d9"),
    ("evaluate takes the incoming f1 line", "f1_score" in src("d4")),
    ("parents cut down to ids", canvas("c3")["parents"] == [{"id": "b2"}]),
    ("parameters merged by name", [(p["name"], p["value"]) for p in doc["metadata"]["canvas"]["parameters"]]
        == [("dataset", "customers.csv"), ("lr", "0.01"), ("<<< epochs", "20"), (">>> epochs", "30")]),
]
failed = [name for name, ok in checks if not ok]
for name in failed:
    print("FAIL:", name)
print("%d passed, %d failed" % (len(checks) - len(failed), len(failed)))
sys.exit(1 if failed else 0)
PY
