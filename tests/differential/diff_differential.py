"""Cross-checks olvexdiff against the Python model (diff_model.py) on random document pairs:
both give the same result text, or both fail.   usage: diff_differential.py PATH/TO/olvexdiff [CASES] [SEED]"""
import copy
import json
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diff_model  # noqa: E402

LINES = ["a = 1\n", "b = 2\n", "print(a)\n", "x = \u00e9\n", "end"]


def parent(rng, pid, names):
    """A parent entry; some carry only the id, as the merge writes them."""
    if rng.random() < 0.3:
        return {"id": pid}
    return {"id": pid, "name": rng.choice(names)}


def cell(rng, cid, ids):
    canvas = {"id": cid, "name": rng.choice(["load", "train", ""])}
    if rng.random() < 0.85:
        canvas["parents"] = [parent(rng, rng.choice(ids), ["p", "q", "r"]) for _ in range(rng.randint(0, 3))]
    if rng.random() < 0.1:
        canvas["diff_status"] = "added"
    c = {"cell_type": rng.choice(["code"] * 5 + ["markdown"]), "metadata": {"canvas": canvas}}
    if rng.random() < 0.9:
        c["source"] = [rng.choice(LINES) for _ in range(rng.randint(0, 4))] if rng.random() < 0.9 else "a\nb"
    return c


def mutate(rng, c):
    c = copy.deepcopy(c)
    r = rng.random()
    cv = c["metadata"]["canvas"]
    if r < 0.3:
        c["source"] = [rng.choice(LINES) for _ in range(rng.randint(0, 4))]
    elif r < 0.5:
        cv["parents"] = [parent(rng, rng.choice(["k0", "k1", "k2", 7]), ["p", "q", "renamed"]) for _ in range(rng.randint(0, 3))]
    elif r < 0.6:
        c["cell_type"] = "markdown" if c["cell_type"] == "code" else "code"
    elif r < 0.7:
        cv["name"] = "renamed"
    elif r < 0.75:
        cv["id"] = rng.choice(["k9", 1, 1.0])
    return c


def param(rng, name):
    p = {"name": name, "type": rng.choice(["str", "int", None]), "value": rng.choice(["1", "2", "x", None, "1"])}
    r = rng.random()
    if r < 0.05:
        p["value"] = 3
    elif r < 0.08:
        del p["value"]
    elif r < 0.1:
        del p["type"]
    return p


def document(rng):
    ids = ["k%d" % i for i in range(rng.randint(0, 5))]
    doc = {"cells": [cell(rng, i, ids + ["ghost"]) for i in ids]}
    if rng.random() < 0.1 and doc["cells"]:
        doc["cells"].append(copy.deepcopy(rng.choice(doc["cells"])))  # a repeated id
    doc["metadata"] = {"canvas": {"parameters": [param(rng, n) for n in rng.sample(["lr", "k", "z", "seed"], rng.randint(0, 4))]}}
    r = rng.random()
    if r < 0.05:
        del doc["metadata"]
    elif r < 0.08:
        doc["metadata"]["canvas"]["parameters"].append({"type": "str", "value": "1"})  # no name
    elif r < 0.1:
        del doc["cells"]
    return doc


def pair(rng):
    prev = document(rng)
    cur = copy.deepcopy(prev)
    if "cells" in cur:
        cur["cells"] = [mutate(rng, c) if rng.random() < 0.5 else c for c in cur["cells"] if rng.random() > 0.15]
        cur["cells"] += [cell(rng, "n%d" % i, ["k0", "k1"]) for i in range(rng.randint(0, 2))]
        if rng.random() < 0.2:
            rng.shuffle(cur["cells"])
    if "metadata" in cur:
        ps = cur["metadata"]["canvas"]["parameters"]
        for p in ps:
            if rng.random() < 0.4:
                p.update(param(rng, p.get("name", "lr")))
        if rng.random() < 0.3 and ps:
            del ps[rng.randrange(len(ps))]
        if rng.random() < 0.3:
            ps.append(param(rng, rng.choice(["new", "lr"])))
    return prev, cur


def main():
    prog = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("OLVEX_DIFFERENTIAL_CASES", "400"))
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1218)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        pp, cp = os.path.join(tmp, "prev.ipynb"), os.path.join(tmp, "current.ipynb")
        for i in range(cases):
            prev, cur = pair(rng)
            for path, doc in ((pp, prev), (cp, cur)):
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(doc, f, ensure_ascii=False)
            try:
                want = diff_model.diff_files(pp, cp)
            except (KeyError, TypeError, AssertionError) as e:
                want = "error"
            r = subprocess.run([prog, pp, cp], capture_output=True, text=True)
            got = r.stdout.rstrip("\n") if r.returncode == 0 else "error"
            if got != want:
                failures += 1
                if failures <= 5:
                    print("MISMATCH in case %d\n  prev:    %s\n  current: %s\n  model: %s\n  ours:  %s\n  stderr: %s"
                          % (i, json.dumps(prev), json.dumps(cur), want, got, r.stderr.strip()))
    print("%d passed, %d failed" % (cases - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
