#!/usr/bin/env python3
"""A straightforward Python version of the notebook diff that olvexdiff prints, for comparison.

    python_diff.py PREV CURRENT OUT [TIMES]

Reads both notebooks with json.load, compares them as olvexdiff does (code cells by canvas id,
pipeline parameters by name, the same output order), and writes json.dumps of the result and a
line feed to OUT: on the generated notebooks the bytes equal olvexdiff's. TIMES, when given,
receives the seconds of each phase as JSON ({"load": .., "diff": .., "dumps": .., "write": ..}),
so a caller that times the whole process can tell how much of it is json and how much the diff.
"""
import json
import sys
import time


def source_of(cell):
    """The cell's source as a list of lines; one text is split after each line feed."""
    s = cell.get("source")
    if s is None:
        return []
    if isinstance(s, str):
        parts = s.split("\n")
        return [p + "\n" for p in parts[:-1]] + ([parts[-1]] if parts[-1] else [])
    return s


def code_cells(doc):
    cells = {}
    for cell in doc.get("cells", []):
        if cell["cell_type"] == "code":
            cells[cell["metadata"]["canvas"]["id"]] = cell
    return cells


def diff_view(cell):
    """A one-level copy of the cell, its canvas (shared with the input) marked "unchanged"."""
    view = dict(cell)
    canvas = view["metadata"]["canvas"]
    canvas["diff_status"] = "unchanged"
    return view, canvas


def parent_names(cell):
    return {p["id"]: p["name"] for p in cell["metadata"]["canvas"].get("parents") or []}


def diff_cells(prev, current):
    cur, old = code_cells(current), code_cells(prev)
    out = []
    for cid, cell in old.items():
        if cid in cur:
            continue
        view, canvas = diff_view(cell)
        canvas["diff_status"] = "removed"
        canvas["prev_source"] = source_of(view)
        view["source"] = []
        canvas["removed_parents"] = canvas.get("parents") or []
        canvas["parents"] = []
        out.append(view)
    for cid, cell in cur.items():
        if cid in old:
            continue
        view, canvas = diff_view(cell)
        canvas["diff_status"] = "added"
        canvas["prev_source"] = []
        canvas["added_parents"] = canvas.get("parents") or []
        canvas["parents"] = []
        out.append(view)
    for cid, cell in cur.items():
        if cid not in old:
            continue
        view, canvas = diff_view(cell)
        canvas["prev_source"] = source_of(old[cid])
        if source_of(view) != canvas["prev_source"]:
            canvas["diff_status"] = "modified"
        now, before = parent_names(cell), parent_names(old[cid])
        canvas["added_parents"] = [{"id": i, "name": n} for i, n in now.items() if i not in before]
        canvas["removed_parents"] = [{"id": i, "name": n} for i, n in before.items() if i not in now]
        canvas["parents"] = [{"id": i, "name": n} for i, n in now.items() if i in before]
        out.append(view)
    return out


def parameters(doc):
    found = {}
    try:
        for p in doc["metadata"]["canvas"]["parameters"]:
            name = p["name"]
            p["diff_status"] = "unchanged"
            found[name] = p
    except KeyError:
        return {}
    return found


def diff_parameters(prev, current):
    cur = parameters(current)
    old = parameters(prev)
    out = []
    for name, p in old.items():
        if name not in cur:
            p["diff_status"] = "removed"
            out.append(p)
    for name, p in cur.items():
        if name in old:
            if p["value"] != old[name]["value"]:
                p["diff_status"] = "modified"
                p["prev_type"] = old[name]["type"]
                p["prev_value"] = old[name]["value"]
            out.append(p)
    for name, p in cur.items():
        if name not in old:
            p["diff_status"] = "added"
            out.append(p)
    return out


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    t0 = time.perf_counter()
    with open(sys.argv[1], encoding="utf-8") as f:
        prev = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        current = json.load(f)
    t1 = time.perf_counter()
    result = {"cells": diff_cells(prev, current),
              "metadata": {"canvas": {"parameter": diff_parameters(prev, current)}}}
    t2 = time.perf_counter()
    text = json.dumps(result)
    t3 = time.perf_counter()
    with open(sys.argv[3], "w", encoding="ascii") as f:
        f.write(text)
        f.write("\n")
    t4 = time.perf_counter()
    if len(sys.argv) == 5:
        with open(sys.argv[4], "w") as f:
            json.dump({"load": t1 - t0, "diff": t2 - t1, "dumps": t3 - t2, "write": t4 - t3}, f)


if __name__ == "__main__":
    main()
