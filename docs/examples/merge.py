"""Merges three versions of a pipeline notebook in memory, says what conflicted, writes the
merged notebook, and lists what changed on the current branch.

usage: python3 merge.py BASE CURRENT INCOMING MERGED"""
import json
import sys

import olvex

base_path, current_path, incoming_path, merged_path = sys.argv[1:5]


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


base, current, incoming = load(base_path), load(current_path), load(incoming_path)

# The parameter "epochs" takes the incoming branch's value; every other conflict is marked.
result = olvex.merge(base, current, incoming, "pipelines/churn.ipynb", parameters={"epochs": "incoming"})
for conflict in result.conflicts:
    outcome = "decided for " + conflict.side if conflict.decided else "marked"
    print(f"conflict: {conflict.kind} {conflict.name!r}, {outcome}")
print("taken from incoming:", ", ".join(cell.name for cell in result.taken))
with open(merged_path, "w", encoding="utf-8") as f:
    f.write(olvex.dumps(result.merged))

changes = olvex.diff(base, current)
for cell in changes["cells"]:
    canvas = cell["metadata"]["canvas"]
    print(f"cell {canvas['name']!r}: {canvas['diff_status']}")

try:
    olvex.merge(base, {"cells": "not a list"}, incoming, "pipelines/churn.ipynb")
except olvex.Error as error:
    print(f"refused: {type(error).__name__}: {error}")
