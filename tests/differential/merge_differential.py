"""Cross-checks olvexmerge against the Python model (merge_model.py) on random notebook triples:
both succeed with the same bytes (fresh UUIDs aside), or both fail and the current file is left
as it was.   usage: merge_differential.py PATH/TO/olvexmerge [CASES] [SEED]"""
import copy
import json
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merge_model  # noqa: E402

NAMES = ["load", "clean", "train", "eval", "plot", "", None, ">>> load", "<<< train"]
COLORS = ["none", "#ff0000", "#00ff00"]
COMMENTS = ["looks good", "why?", "fix me", {"text": "obj", "by": "ann"}]
LINES = ["a = 1\n", "b = 2\n", "c = a + b\n", "print(c)\n", "x = \u00e9\u4e2d\n", "return\n", "pass"]


def make_cell(rng, cid, ids):
    canvas = {"id": cid}
    name = rng.choice(NAMES)
    if name is not None or rng.random() < 0.5:
        canvas["name"] = name
    if rng.random() < 0.8:
        canvas["parents"] = [{"id": rng.choice(ids + ["ghost"]), "name": rng.choice(["p", "q"])}
                             for _ in range(rng.randint(0, 2))]
    if rng.random() < 0.8:
        canvas["headerColor"] = rng.choice(COLORS)
    if rng.random() < 0.7:
        canvas["comments"] = rng.sample(COMMENTS, rng.randint(0, 2))
    cell = {"cell_type": rng.choice(["code", "code", "markdown"]), "id": "x" + cid,
            "metadata": {"canvas": canvas}, "source": [rng.choice(LINES) for _ in range(rng.randint(0, 5))]}
    if rng.random() < 0.8:
        cell["outputs"] = [{"output_type": "stream", "text": [rng.choice(LINES)]}] if rng.random() < 0.5 else []
        cell["execution_count"] = rng.choice([None, 1, 2])
    return cell


def mutate_cell(rng, cell):
    c = copy.deepcopy(cell)
    canvas = c["metadata"]["canvas"]
    for _ in range(rng.randint(1, 3)):
        r = rng.random()
        src = c.setdefault("source", [])
        if r < 0.3:
            if src and rng.random() < 0.6:
                src[rng.randrange(len(src))] = rng.choice(LINES)
            else:
                src.insert(rng.randint(0, len(src)), rng.choice(LINES))
        elif r < 0.4 and src:
            del src[rng.randrange(len(src))]
        elif r < 0.5:
            canvas["name"] = rng.choice(NAMES)
        elif r < 0.6:
            canvas["headerColor"] = rng.choice(COLORS)
        elif r < 0.7:
            canvas.setdefault("comments", []).append(rng.choice(COMMENTS))
        elif r < 0.75:
            canvas.pop(rng.choice(["comments", "headerColor", "parents", "name"]), None)
        elif r < 0.85:
            c["outputs"] = [{"output_type": "stream", "text": [rng.choice(LINES)]}]
        elif r < 0.9:
            c["execution_count"] = rng.randint(3, 9)
        elif r < 0.95:
            for p in canvas.get("parents", []):
                p["name"] = "renamed"
        else:
            c["extra"] = rng.random() < 0.5
    return c


def params(rng):
    return [{"name": n, "type": "str", "value": str(rng.randint(0, 2))} for n in rng.sample(["lr", "epochs", "k", "seed"], rng.randint(0, 4))]


def mutate_params(rng, ps):
    ps = copy.deepcopy(ps)
    for _ in range(rng.randint(0, 3)):
        r = rng.random()
        if r < 0.4 and ps:
            rng.choice(ps)["value"] = str(rng.randint(0, 2))
        elif r < 0.6 and ps:
            del ps[rng.randrange(len(ps))]
        elif r < 0.9:
            ps.append({"name": rng.choice(["lr", "new", "k", "z"]), "type": "str", "value": str(rng.randint(0, 2))})
        else:
            rng.shuffle(ps)
    return ps


def side(rng, base_cells, fresh):
    cells = []
    for c in base_cells:
        r = rng.random()
        if r < 0.15:
            continue  # removed
        cells.append(mutate_cell(rng, c) if r < 0.6 else copy.deepcopy(c))
    for _ in range(rng.randint(0, 2)):
        cells.insert(rng.randint(0, len(cells)), make_cell(rng, fresh(), [c["metadata"]["canvas"]["id"] for c in base_cells]))
    if rng.random() < 0.1 and cells:
        rng.shuffle(cells)
    return cells


def same_change(rng, current_cells, incoming_cells):
    """Makes some cells that both sides kept the same on both (outputs and execution count
    aside), and gives an incoming k99 the current one's content: the same change twice."""
    current_by_id = {c["metadata"]["canvas"]["id"]: c for c in current_cells}
    for i, c in enumerate(incoming_cells):
        twin = current_by_id.get(c["metadata"]["canvas"]["id"])
        if twin is not None and rng.random() < (0.6 if twin["metadata"]["canvas"]["id"] == "k99" else 0.15):
            copy_ = copy.deepcopy(twin)
            if rng.random() < 0.5:
                copy_["outputs"] = [{"output_type": "stream", "text": ["other\n"]}]
                copy_["execution_count"] = rng.randint(10, 20)
            for p in copy_["metadata"]["canvas"].get("parents", []):
                if rng.random() < 0.3:
                    p["name"] = "shown elsewhere"
            incoming_cells[i] = copy_


def triple(rng, n):
    # Sometimes an add/add: an ancestor file that is empty or white space only.
    empty_base = rng.random() < 0.06
    ids = [] if empty_base else ["k%d" % i for i in range(rng.randint(0, 7))]
    base_cells = [make_cell(rng, i, ids) for i in ids]
    counter = [0]

    def fresh():
        counter[0] += 1
        return "n%d" % counter[0] if rng.random() < 0.9 else "k99"  # sometimes both sides add k99
    base_params = [] if empty_base else params(rng)
    doc = lambda cells, ps: {"cells": cells, "metadata": {"canvas": {"parameters": ps}, "kernel": rng.choice(["a", "b"])}, "nbformat": 4}
    current_cells, incoming_cells = side(rng, base_cells, fresh), side(rng, base_cells, fresh)
    same_change(rng, current_cells, incoming_cells)
    base = None if empty_base else doc(base_cells, base_params)
    return (base, doc(current_cells, mutate_params(rng, base_params)), doc(incoming_cells, mutate_params(rng, base_params)))


UUID = re.compile(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")


def normalised(text):
    seen = {}
    return UUID.sub(lambda m: seen.setdefault(m.group(0), "<uuid%d>" % len(seen)), text)


def main():
    prog = sys.argv[1]
    cases = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("OLVEX_DIFFERENTIAL_CASES", "400"))
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1218)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        paths = {k: os.path.join(tmp, k + ".ipynb") for k in ("base", "current", "incoming")}
        for i in range(cases):
            docs = triple(rng, i)
            texts = [rng.choice(["", " \n\t\r\n"]) if d is None else
                     json.dumps(d, indent=rng.choice([None, 1]), ensure_ascii=rng.random() < 0.5) for d in docs]
            for k, t in zip(("base", "current", "incoming"), texts):
                with open(paths[k], "w", encoding="utf-8") as f:
                    f.write(t)
            try:
                want = normalised(merge_model.merge_files(paths["base"], paths["current"], paths["incoming"], "nb.ipynb"))
            except (AssertionError, KeyError, TypeError) as e:
                want = "error: %s" % type(e).__name__
            r = subprocess.run([prog, "--base-file", paths["base"], "--current-file", paths["current"],
                                "--incoming-file", paths["incoming"], "--file-path", "nb.ipynb"], capture_output=True, text=True)
            with open(paths["current"], encoding="utf-8") as f:
                after = f.read()
            if r.returncode == 0:
                got = normalised(after)
            else:
                got = "error: %s" % type(None).__name__
                if after != texts[1]:
                    got += " (and the current file changed)"
            same = got == want or (got.startswith("error") and want.startswith("error") and "changed" not in got)
            if not same:
                failures += 1
                if failures <= 5:
                    case_dir = os.path.join(os.environ.get("OLVEX_DIFFERENTIAL_KEEP", tmp), "case%d" % i)
                    os.makedirs(case_dir, exist_ok=True)
                    for k, t in zip(("base", "current", "incoming"), texts):
                        with open(os.path.join(case_dir, k + ".ipynb"), "w", encoding="utf-8") as f:
                            f.write(t)
                    print("MISMATCH in case %d (inputs kept in %s)\n  model: %s\n  ours:  %s\n  stderr: %s"
                          % (i, case_dir, want[:3000], got[:3000], r.stderr.strip()))
    print("%d passed, %d failed" % (cases - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
