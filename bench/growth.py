#!/usr/bin/env python3
"""Writes many-cell notebook triples for the growth measurement (bench/growth.sh).

    growth.py OUTDIR KIND CELLS

KIND "incoming-all": the incoming branch edited every cell, the current branch none (each cell
takes the incoming version; the step that once rebuilt comp_names at every such cell).
KIND "both-all": both branches edited every cell, at distinct lines (a source merge per cell).
KIND "mixed": the branches' usual changes (bench/gen_notebooks.py's derive_sides on small cells).
The triple goes to OUTDIR/KIND-CELLS/{base,current,incoming}.ipynb and is kept when present.
"""
import copy
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_notebooks  # noqa: E402


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    outdir, kind, cells = sys.argv[1], sys.argv[2], int(sys.argv[3])
    folder = os.path.join(outdir, "%s-%d" % (kind, cells))
    if all(os.path.exists(os.path.join(folder, f + ".ipynb")) for f in ("base", "current", "incoming")):
        print(folder)
        return
    os.makedirs(folder, exist_ok=True)
    rng = random.Random("growth/%s/%d" % (kind, cells))
    base = gen_notebooks.make_base(rng, "cells", cells)
    if kind == "mixed":
        current, incoming = gen_notebooks.derive_sides(rng, base, True)
    elif kind in ("incoming-all", "both-all"):
        current, incoming = copy.deepcopy(base), copy.deepcopy(base)
        for k, cell in enumerate(incoming["cells"]):
            src = cell["source"]
            src.append("\n" if src and not src[-1].endswith("\n") else "")
            src[-1] += "incoming_%d = 1" % k
            if kind == "both-all":
                current["cells"][k]["source"].insert(0, "current_%d = 1\n" % k)
    else:
        sys.exit("unknown kind: " + kind)
    for name, nb in (("base", base), ("current", current), ("incoming", incoming)):
        gen_notebooks.write_notebook(os.path.join(folder, name + ".ipynb"), nb)
    print(folder)


if __name__ == "__main__":
    main()
