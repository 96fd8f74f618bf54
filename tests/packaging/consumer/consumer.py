"""Uses the installed olvex package as a Python program would: merges and diffs the bundled
example notebooks, writes the merged one, and catches a bad input by its class.

usage: consumer.py EXAMPLES-DIR MERGED-FILE"""
import json
import os
import sys

import olvex

examples, merged_file = sys.argv[1:3]


def load(version):
    with open(os.path.join(examples, version + ".ipynb"), encoding="utf-8") as f:
        return json.load(f)


def loaded_libraries():
    """The files of the extension and the olvex libraries that this process has loaded."""
    ours = ("_olvex.", "libolvexcommon.so", "libnotemerge.so", "libnotediff.so")
    with open("/proc/self/maps", encoding="utf-8") as maps:
        paths = {line.split()[-1] for line in maps if len(line.split()) > 5}
    return sorted(p for p in paths if os.path.basename(p).startswith(ours))


result = olvex.merge(load("base"), load("current"), load("incoming"), "pipelines/churn.ipynb")
with open(merged_file, "w", encoding="ascii") as f:
    f.write(olvex.dumps(result.merged))
print("package:", os.path.dirname(os.path.abspath(olvex.__file__)))
for loaded in loaded_libraries():
    print("loaded:", loaded)
print("merge:", len(result.merged["cells"]), "cells")

changes = olvex.diff(load("base"), load("current"))
print("diff:", " ".join(sorted({c["metadata"]["canvas"]["diff_status"] for c in changes["cells"]})))

try:
    olvex.merge(load("base"), {"cells": [{"metadata": {"canvas": {}}}]}, load("incoming"), "nb.ipynb")
except olvex.KeyError as e:
    print("bad input: olvex.KeyError", e.key, isinstance(e, KeyError))
