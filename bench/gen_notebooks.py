#!/usr/bin/env python3
"""Writes realistic pipeline-notebook triples (base, current, incoming) for benchmarks and tests.

Every set is a folder OUTDIR/<name>/ holding base.ipynb, current.ipynb and incoming.ipynb in the
usual notebook file layout (indented by one space, non-ASCII characters as they are). The base is
built to about the set's size; the two sides are derived from it the way two branches change a
pipeline: some cells edited by both sides at distinct lines, a few at the same line, some by one
side only, a few cells added, removed, renamed, recoloured or commented, parameters changed, added
and removed. Everything follows from the seed, so a set is the same bytes on every run.

    gen_notebooks.py OUTDIR                      every set (see SETS)
    gen_notebooks.py OUTDIR images-1mb text-1mb  only these sets
    gen_notebooks.py --list                      the names of the sets

A set whose folder already holds the files written by the same script and seed is kept as it is.
As a module: make_base(), derive_sides() and write_notebook() build triples of any size.
"""
import argparse
import base64
import copy
import hashlib
import json
import os
import random
import sys

MB = 1_000_000

# name -> (kind, size): kind "images" (image-heavy), "text" (no images) or "cells" (many small
# cells; the size is then the number of cells).
SETS = {
    "images-1mb": ("images", 1 * MB),
    "images-20mb": ("images", 20 * MB),
    "images-100mb": ("images", 100 * MB),
    "text-1mb": ("text", 1 * MB),
    "text-20mb": ("text", 20 * MB),
    "text-100mb": ("text", 100 * MB),
    "cells-1000": ("cells", 1000),
    "cells-100000": ("cells", 100_000),
}

WORDS = ("data frame model train test split score loss batch epoch feature label value index "
         "column row mean median sum count filter group merge join sort plot figure axis result "
         "output input path file config param weight bias layer step rate seed sample").split()
NON_ASCII = ["données", "Größe", "mañana", "naïve", "café", "Ελλάδα", "日本語のテキスト", "данные",
             "résumé", "→", "µs", "±0.5", "✓ passed", "🙂", "𝛼-level", "½"]
COLOURS = ["#4a90d9", "#e94e77", "#50b848", "#f5a623", "#9013fe", "#7f8c8d", "#1abc9c"]
AUTHORS = ["ana", "bjørn", "chloé", "dmitri", "eun-ji", "farid"]
PARAM_TYPES = ["str", "int", "float", "bool"]


def _id(rng):
    return "%08x" % rng.getrandbits(32)


def _code_line(rng, i):
    r = rng.random()
    w1, w2, w3 = rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS)
    if r < 0.35:
        return "%s_%d = %s(%s, %s=%d)\n" % (w1, i, w2, w3, rng.choice(WORDS), rng.randint(0, 999))
    if r < 0.55:
        return "    %s.%s(%s_%d)\n" % (w1, w2, w3, i)
    if r < 0.7:
        return "# %s %s — %s\n" % (w1, rng.choice(NON_ASCII), w2)
    if r < 0.8:
        return 'print(f"%s: {%s_%d:.3f} %s")\n' % (w1, w2, i, rng.choice(NON_ASCII))
    if r < 0.9:
        return "for %s in range(%d):\n" % (w1, rng.randint(1, 100))
    return "%s = [%s]\n" % (w1, ", ".join(str(rng.randint(0, 99)) for _ in range(rng.randint(2, 8))))


def _source(rng, lines, i):
    src = [_code_line(rng, i) for _ in range(lines)]
    src[-1] = src[-1].rstrip("\n")  # the notebook layout: no line feed after the last line
    return src


def _markdown(rng, lines):
    out = []
    for k in range(lines):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 12)))
        out.append(("## " if k == 0 else "") + words + " " + rng.choice(NON_ASCII) + "\n")
    out[-1] = out[-1].rstrip("\n")
    return out


def _image(rng, size):
    raw = rng.randbytes(size * 3 // 4)
    return base64.b64encode(raw).decode("ascii") + "\n"


def _outputs(rng, images, n, small):
    outs = []
    if small:
        return outs
    for _ in range(rng.randint(0, 2)):
        r = rng.random()
        if images and r < 0.6:
            size = int(5000 * (40 ** rng.random()))  # 5 KB .. 200 KB, most of them small
            outs.append({"data": {"image/png": _image(rng, size),
                                  "text/plain": ["<Figure size 640x480 with 1 Axes>"]},
                         "metadata": {"needs_background": "light"}, "output_type": "display_data"})
        elif r < 0.8:
            text = ["%s %d %s\n" % (rng.choice(WORDS), rng.randint(0, 10**6), rng.choice(NON_ASCII))
                    for _ in range(rng.randint(1, 20))]
            outs.append({"name": "stdout", "output_type": "stream", "text": text})
        else:
            outs.append({"data": {"text/plain": ["%0.6f" % rng.random()]},
                         "execution_count": n, "metadata": {}, "output_type": "execute_result"})
    return outs


def _canvas(rng, cid, name, parents):
    comments = []
    for _ in range(rng.choice([0, 0, 0, 1, 2])):
        comments.append({"author": rng.choice(AUTHORS), "text": "%s %s?" % (
            " ".join(rng.choice(WORDS) for _ in range(5)), rng.choice(NON_ASCII))})
    return {"id": cid, "name": name, "parents": parents,
            "headerColor": rng.choice(COLOURS), "comments": comments}


def _cell(rng, i, named, images, small):
    cid = _id(rng)
    if not small and rng.random() < 0.15:
        return {"cell_type": "markdown", "id": "c-" + cid,
                "metadata": {"canvas": _canvas(rng, cid, "", [])},
                "source": _markdown(rng, rng.randint(2, 8))}
    parents = [{"id": p["id"], "name": p["name"]}
               for p in rng.sample(named, min(len(named), rng.choice([0, 1, 1, 2, 3])))]
    name = "%s_%s_%d" % (rng.choice(WORDS), rng.choice(WORDS), i)
    lines = rng.randint(1, 4) if small else rng.randint(5, 60)
    cell = {"cell_type": "code", "execution_count": i + 1, "id": "c-" + cid,
            "metadata": {"canvas": _canvas(rng, cid, name, parents)},
            "outputs": _outputs(rng, images, i + 1, small),
            "source": _source(rng, lines, i)}
    named.append({"id": cid, "name": name})
    if len(named) > 50:
        del named[0]  # parents are recent cells, as in a pipeline drawn left to right
    return cell


def _parameter(rng, k):
    t = rng.choice(PARAM_TYPES)
    value = {"str": lambda: rng.choice(WORDS) + ".csv", "int": lambda: str(rng.randint(1, 1000)),
             "float": lambda: str(round(rng.random(), 4)), "bool": lambda: rng.choice(["True", "False"])}[t]()
    return {"name": "%s_%d" % (rng.choice(WORDS), k), "type": t, "value": value}


def make_base(rng, kind, size):
    """The common ancestor: about `size` bytes of cells ("images" or "text"), or `size` small cells
    ("cells")."""
    images, small = kind == "images", kind == "cells"
    cells, named, total, i = [], [], 0, 0
    while (len(cells) < size) if small else (total < size):
        cell = _cell(rng, i, named, images, small)
        cells.append(cell)
        if not small:
            total += len(json.dumps(cell, indent=1, ensure_ascii=False)) + 2
        i += 1
    params = [_parameter(rng, k) for k in range(rng.randint(10, 50))]
    return {"cells": cells,
            "metadata": {"canvas": {"parameters": params},
                         "kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"},
                         "language_info": {"name": "python", "version": "3.11.7"}},
            "nbformat": 4, "nbformat_minor": 5}


def _edit_line(rng, source, line):
    text = source[line]
    end = "\n" if text.endswith("\n") else ""
    source[line] = text.rstrip("\n") + "  # %s %s" % (rng.choice(WORDS), rng.choice(NON_ASCII)) + end


def _pick(rng, pool, n):
    chosen = rng.sample(sorted(pool), min(n, len(pool)))
    pool.difference_update(chosen)
    return chosen


def derive_sides(rng, base, small=False):
    """The current and incoming versions, each derived from `base` (which is left as it is); cells
    that a side adds are small ones when `small` is set. Unchanged cells are shared with the base, which json.dump does not mind."""
    cells = base["cells"]
    n = len(cells)
    sides = [list(cells), list(cells)]  # current, incoming
    code = {k for k, c in enumerate(cells) if c["cell_type"] == "code"}
    few = max(1, n // 200)
    some = max(2, n // 40)

    def own(side, k):
        if sides[side][k] is cells[k]:
            sides[side][k] = copy.deepcopy(cells[k])
        return sides[side][k]

    long_cells = {k for k in code if len(cells[k]["source"]) >= 8}
    for k in _pick(rng, long_cells, some):  # both sides, distinct lines far apart
        m = len(cells[k]["source"])
        _edit_line(rng, own(0, k)["source"], rng.randrange(0, m // 3))
        _edit_line(rng, own(1, k)["source"], rng.randrange(2 * m // 3, m))
    code -= set(k for k in range(n) if sides[0][k] is not cells[k])
    for k in _pick(rng, code, few):  # both sides, the same line: a conflict
        line = rng.randrange(len(cells[k]["source"]))
        _edit_line(rng, own(0, k)["source"], line)
        _edit_line(rng, own(1, k)["source"], line)
    for side in (0, 1):
        for k in _pick(rng, code, some):  # one side only, source or outputs
            cell = own(side, k)
            if rng.random() < 0.7:
                _edit_line(rng, cell["source"], rng.randrange(len(cell["source"])))
            else:
                cell["execution_count"] = (cell["execution_count"] or 0) + 100
        for k in _pick(rng, code, few):  # renamed
            own(side, k)["metadata"]["canvas"]["name"] += "_v2"
        for k in _pick(rng, code, few):  # recoloured
            own(side, k)["metadata"]["canvas"]["headerColor"] = rng.choice(COLOURS)
        for k in _pick(rng, code, few):  # commented
            own(side, k)["metadata"]["canvas"]["comments"].append(
                {"author": rng.choice(AUTHORS), "text": "revisit %s — %s" % (rng.choice(WORDS), rng.choice(NON_ASCII))})
    for k in _pick(rng, code, few):  # recoloured and commented on both sides
        for side in (0, 1):
            canvas = own(side, k)["metadata"]["canvas"]
            canvas["headerColor"] = rng.choice(COLOURS)
            canvas["comments"].append({"author": AUTHORS[side], "text": "both %s" % rng.choice(NON_ASCII)})

    removed = [_pick(rng, code, few), _pick(rng, code, few)]
    out = []
    for side in (0, 1):
        gone = set(removed[side])
        kept = [c for k, c in enumerate(sides[side]) if k not in gone]
        named = [{"id": c["metadata"]["canvas"]["id"], "name": c["metadata"]["canvas"]["name"]}
                 for c in kept[-50:] if c["metadata"]["canvas"]["name"]]
        for j in range(few):  # added cells, inserted at random places
            kept.insert(rng.randrange(len(kept) + 1),
                        _cell(rng, n + 1000 * side + j, named, False, small))
        params = [dict(p) for p in base["metadata"]["canvas"]["parameters"]]
        for p in rng.sample(params, min(3, len(params))):
            p["value"] = p["value"] + "0"
        del params[rng.randrange(len(params))]
        params.append(_parameter(rng, 100 + side))
        doc = dict(base)
        doc["cells"] = kept
        doc["metadata"] = dict(base["metadata"], canvas=dict(base["metadata"]["canvas"], parameters=params))
        out.append(doc)
    return out[0], out[1]


def write_notebook(path, nb):
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(nb, indent=1, ensure_ascii=False))
        f.write("\n")


def make_set(outdir, name, seed):
    kind, size = SETS[name]
    folder = os.path.join(outdir, name)
    with open(__file__, "rb") as f:
        stamp = hashlib.sha256(f.read() + str(seed).encode()).hexdigest()
    stamp_path = os.path.join(folder, ".stamp")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return folder
    os.makedirs(folder, exist_ok=True)
    rng = random.Random("%s/%d" % (name, seed))
    base = make_base(rng, kind, size)
    current, incoming = derive_sides(rng, base, kind == "cells")
    for file, nb in (("base", base), ("current", current), ("incoming", incoming)):
        write_notebook(os.path.join(folder, file + ".ipynb"), nb)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return folder


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?")
    ap.add_argument("sets", nargs="*", help="names of sets (default: all)")
    ap.add_argument("--seed", type=int, default=20261218)
    ap.add_argument("--list", action="store_true", help="print the names of the sets")
    args = ap.parse_args()
    if args.list:
        print("\n".join(SETS))
        return 0
    if not args.outdir:
        ap.error("OUTDIR is required")
    unknown = [s for s in args.sets if s not in SETS]
    if unknown:
        ap.error("unknown set(s): %s (known: %s)" % (", ".join(unknown), ", ".join(SETS)))
    for name in args.sets or SETS:
        print(make_set(args.outdir, name, args.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
