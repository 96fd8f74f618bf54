#!/usr/bin/env python3
"""A second, independent writer of notebook triples (base, current, incoming) for benchmarks.

It shapes its notebooks differently from bench/gen_notebooks.py, so that a speed-up measured on
one generator's files is not an artefact of its shapes:

- cell sizes are heavy-tailed (most cells a few lines, some hundreds of lines, long lines);
  about one source in five is stored as one text rather than a list of lines;
- text-heavy sets are about a fifth non-ASCII (Cyrillic, CJK, emoji beyond the BMP, which the
  merge writes as surrogate escapes); image-heavy sets are nearly all ASCII;
- outputs of every common kind: long logs with ANSI colour escapes and carriage returns, HTML
  tables, nested application/json, error tracebacks, SVG as lines of text, PNG and JPEG images
  of 20 KB to 1.5 MB (fewer and larger than gen_notebooks.py's);
- cells carry editor metadata (tags, collapsed, execution timestamps) and parents anywhere in
  the notebook;
- the branches change far more: the current branch re-ran two cells in five (new execution
  counts, timestamps and outputs), each branch edits a tenth of the sources by inserting,
  deleting and rewriting lines, one cell in twenty is edited by both at distinct places and one
  in seventy at the same place, cells are moved, removed (some of them edited by the other
  side), added, renamed, recoloured, commented and re-parented, and parameters change.

Files are written as a notebook editor writes them (indented by one space, non-ASCII kept).
Everything follows from the seed: a set is the same bytes on every run.

    gen_pipelines.py OUTDIR                          every set (see SETS)
    gen_pipelines.py OUTDIR pipe-text-20mb ...       only these sets
    gen_pipelines.py --list                          the names of the sets

A set whose folder already holds the files written by the same script and seed is kept.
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

# name -> (kind, bytes of the base version)
SETS = {
    "pipe-images-1mb": ("images", 1 * MB),
    "pipe-images-20mb": ("images", 20 * MB),
    "pipe-images-100mb": ("images", 100 * MB),
    "pipe-text-1mb": ("text", 1 * MB),
    "pipe-text-20mb": ("text", 20 * MB),
    "pipe-text-100mb": ("text", 100 * MB),
}

IDENT = ("df orders users events sessions revenue cohort churn region ts amount qty price sku "
         "store country device channel campaign clicks views spend margin forecast lag window "
         "threshold model encoder scaler pipeline fold metric auc rmse").split()
FUNCS = ("read_parquet merge groupby agg pivot_table rolling resample fillna dropna astype "
         "assign query sort_values value_counts fit transform predict score apply").split()
CYRILLIC = "данные заказы выручка клиенты регион итог среднее медиана прогноз ошибка".split()
CJK = "数据 订单 收入 用户 地区 合计 平均 预测 错误 模型 特征 训练 测试 结果 日本語 東京".split()
EMOJI = ["🚀", "✅", "❌", "📈", "📉", "🔥", "🧪", "💾", "🐍", "⚠️"]
OTHER = ["Zürich", "São Paulo", "Kraków", "Ærøskøbing", "İstanbul", "Ελληνικά", "עברית", "العربية"]
COLOURS = ["#264653", "#2a9d8f", "#e9c46a", "#f4a261", "#e76f51", "#6d597a", "#b56576", "#355070"]
AUTHORS = ["kofi", "léa", "matteo", "nadia", "олег", "佐藤", "priya", "tomás"]
TAGS = ["parameters", "skip", "slow", "export", "hide-input", "todo"]


class Shape:
    """The knobs of one kind of set."""

    def __init__(self, kind):
        self.images = kind == "images"
        self.non_ascii = 0.03 if self.images else 0.22  # share of lines with non-ASCII text
        self.image_share = 0.55 if self.images else 0.0  # share of code cells with an image
        self.image_max = 1_500_000  # bytes of the largest image (smaller in small sets)


def _word(rng, shape):
    if rng.random() < shape.non_ascii:
        r = rng.random()
        pool = CYRILLIC if r < 0.35 else CJK if r < 0.7 else EMOJI if r < 0.85 else OTHER
        return rng.choice(pool)
    return rng.choice(IDENT)


def _phrase(rng, shape, n):
    return " ".join(_word(rng, shape) for _ in range(n))


def _code_line(rng, shape):
    r = rng.random()
    a, b = rng.choice(IDENT), rng.choice(IDENT)
    if r < 0.25:
        chain = "".join(".%s(%r)" % (rng.choice(FUNCS), rng.choice(IDENT)) for _ in range(rng.randint(1, 6)))
        return "%s = %s%s\n" % (a, b, chain)
    if r < 0.40:
        return "# %s\n" % _phrase(rng, shape, rng.randint(3, 14))
    if r < 0.50:
        cols = ", ".join("%s.%s" % (rng.choice("abc"), rng.choice(IDENT)) for _ in range(rng.randint(2, 9)))
        return 'sql = """SELECT %s FROM %s WHERE %s > %d"""\n' % (cols, a, b, rng.randint(0, 10**6))
    if r < 0.62:
        return '    log.info("%s: %%s", %s)\n' % (_phrase(rng, shape, rng.randint(1, 6)), a)
    if r < 0.72:
        return "if %s[%r] %s %s:\n" % (a, b, rng.choice(["<", ">=", "==", "!="]), rng.randint(0, 999))
    if r < 0.80:
        return "\n"
    if r < 0.90:
        return "%s = {%s}\n" % (a, ", ".join("%r: %d" % (rng.choice(IDENT), rng.randint(0, 99))
                                             for _ in range(rng.randint(1, 7))))
    return "    return %s(%s, axis=%d)\n" % (rng.choice(FUNCS), b, rng.randint(0, 1))


def _lines_count(rng):
    # Heavy-tailed: median about 8 lines, one cell in fifty over 150.
    return max(1, min(600, int(rng.lognormvariate(2.1, 1.0))))


def _source_lines(rng, shape):
    lines = [_code_line(rng, shape) for _ in range(_lines_count(rng))]
    lines[-1] = lines[-1].rstrip("\n") or "pass"
    return lines


def _store_source(rng, lines):
    """A list of lines, or one in five times the text the lines make (the format allows both)."""
    return "".join(lines) if rng.random() < 0.2 else lines


def _lines_of(source):
    if isinstance(source, list):
        return list(source)
    return source.splitlines(keepends=True)


def _blob(rng, low, high):
    size = int(low * ((high / low) ** (rng.random() ** 2)))  # most of them near `low`
    return base64.b64encode(rng.randbytes(size * 3 // 4)).decode("ascii")


def _log(rng, shape):
    lines = []
    for k in range(rng.randint(3, 60)):
        if rng.random() < 0.2:
            lines.append("\r%3d%%|%s| %d/%d\n" % (k, "█" * rng.randint(0, 20), k, 60))
        elif rng.random() < 0.2:
            lines.append("\u001b[1;3%dm%s\u001b[0m %s\n" % (rng.randint(1, 6), rng.choice(["INFO", "WARN"]),
                                                          _phrase(rng, shape, rng.randint(2, 10))))
        else:
            lines.append("%s=%0.5f %s\n" % (rng.choice(IDENT), rng.random(), _phrase(rng, shape, 3)))
    return lines


def _html_table(rng, shape):
    rows = rng.randint(3, 25)
    cols = [rng.choice(IDENT) for _ in range(rng.randint(2, 8))]
    out = ['<div>\n', '<table border="1" class="dataframe">\n', '  <thead>\n', '    <tr style="text-align: right;">\n']
    out += ['      <th>%s</th>\n' % c for c in cols] + ['    </tr>\n', '  </thead>\n', '  <tbody>\n']
    for r in range(rows):
        cells = "".join('<td>%s</td>' % (_word(rng, shape) if rng.random() < 0.3 else "%.3f" % rng.random())
                        for _ in cols)
        out.append('    <tr><th>%d</th>%s</tr>\n' % (r, cells))
    return out + ['  </tbody>\n', '</table>\n', '</div>']


def _nested(rng, shape, depth):
    if depth == 0 or rng.random() < 0.3:
        r = rng.random()
        return (rng.randint(-10**9, 10**9) if r < 0.3 else round(rng.uniform(-1e3, 1e3), 6) if r < 0.55
                else None if r < 0.6 else rng.random() < 0.5 if r < 0.65 else _phrase(rng, shape, 2))
    if rng.random() < 0.5:
        return [_nested(rng, shape, depth - 1) for _ in range(rng.randint(0, 5))]
    return {rng.choice(IDENT) + str(k): _nested(rng, shape, depth - 1) for k in range(rng.randint(0, 5))}


def _svg(rng):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">\n']
    for _ in range(rng.randint(10, 80)):
        out.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>\n' % (
            rng.randint(0, 400), rng.randint(0, 300), rng.randint(1, 40), rng.randint(1, 200), rng.choice(COLOURS)))
    return out + ['</svg>']


def _outputs(rng, shape, count):
    outs = []
    if shape.images and rng.random() < shape.image_share:
        mime = "image/png" if rng.random() < 0.8 else "image/jpeg"
        outs.append({"data": {mime: _blob(rng, min(20_000, shape.image_max // 4), shape.image_max),
                              "text/plain": ["<Figure size %dx%d with %d Axes>" % (
                                  rng.choice([640, 800, 1200]), rng.choice([480, 600]), rng.randint(1, 4))]},
                     "metadata": {}, "output_type": "display_data"})
    for _ in range(rng.choice([0, 0, 1, 1, 1, 2, 3])):
        r = rng.random()
        if r < 0.35:
            outs.append({"name": rng.choice(["stdout", "stdout", "stderr"]), "output_type": "stream",
                         "text": _log(rng, shape)})
        elif r < 0.6:
            outs.append({"data": {"text/html": _html_table(rng, shape),
                                  "text/plain": ["   %s\n" % _phrase(rng, shape, 4) for _ in range(3)]},
                         "execution_count": count, "metadata": {}, "output_type": "execute_result"})
        elif r < 0.75:
            outs.append({"data": {"application/json": _nested(rng, shape, 4), "text/plain": ["<IPython.core.display.JSON object>"]},
                         "metadata": {"application/json": {"expanded": False, "root": "root"}},
                         "output_type": "display_data"})
        elif r < 0.85:
            outs.append({"ename": "KeyError", "evalue": repr(rng.choice(IDENT)), "output_type": "error",
                         "traceback": ["\u001b[0;31m---------------------------------------------------\u001b[0m",
                                       "\u001b[0;31mKeyError\u001b[0m  Traceback (most recent call last)"] +
                                      ["File \u001b[0;32m/srv/%s.py:%d\u001b[0m, in \u001b[0;36m%s\u001b[0;34m()\u001b[0m" % (
                                          rng.choice(IDENT), rng.randint(1, 900), rng.choice(FUNCS))
                                       for _ in range(rng.randint(2, 12))]})
        elif r < 0.92 and shape.images:
            outs.append({"data": {"image/svg+xml": _svg(rng), "text/plain": ["<Figure>"]},
                         "metadata": {}, "output_type": "display_data"})
        else:
            outs.append({"data": {"text/plain": ["%r" % _nested(rng, shape, 2)]}, "execution_count": count,
                         "metadata": {}, "output_type": "execute_result"})
    return outs


def _stamp(rng):
    return "2026-%02d-%02dT%02d:%02d:%02d.%06dZ" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                                                    rng.randint(0, 59), rng.randint(0, 59), rng.randint(0, 999999))


def _run_metadata(rng):
    t = _stamp(rng)
    return {"iopub.execute_input": t, "iopub.status.busy": t, "iopub.status.idle": _stamp(rng),
            "shell.execute_reply": _stamp(rng)}


class Builder:
    def __init__(self, rng, shape):
        self.rng, self.shape = rng, shape
        self.named = []  # (id, name) of every named cell so far: parents come from anywhere

    def parents(self):
        rng = self.rng
        k = min(len(self.named), rng.choice([0, 1, 1, 2, 2, 3, 4, 6]))
        return [{"id": i, "name": n} for i, n in rng.sample(self.named, k)]

    def comments(self):
        rng = self.rng
        return [{"author": rng.choice(AUTHORS), "text": _phrase(rng, self.shape, rng.randint(3, 30)),
                 "timestamp": _stamp(rng)} for _ in range(rng.choice([0, 0, 0, 0, 1, 1, 3]))]

    def cell(self, i):
        rng = self.rng
        cid = "%012x" % rng.getrandbits(48)
        r = rng.random()
        if r < 0.12:
            kind = "markdown"
        elif r < 0.14:
            kind = "raw"
        else:
            kind = "code"
        canvas = {"id": cid, "headerColor": rng.choice(COLOURS), "comments": self.comments()}
        metadata = {"canvas": canvas}
        if rng.random() < 0.3:
            metadata["tags"] = rng.sample(TAGS, rng.randint(1, 2))
        if kind != "code":
            lines = ["# " + _phrase(self.rng, self.shape, 5) + "\n"] + [
                _phrase(rng, self.shape, rng.randint(5, 25)) + "\n" for _ in range(rng.randint(1, 12))]
            lines[-1] = lines[-1].rstrip("\n")
            canvas.update(name="", parents=[])
            return {"cell_type": kind, "id": cid, "metadata": metadata, "source": _store_source(rng, lines)}
        name = "%s_%s_%d" % (rng.choice(IDENT), rng.choice(FUNCS), i)
        canvas.update(name=name, parents=self.parents())
        if rng.random() < 0.2:
            metadata["collapsed"] = rng.random() < 0.5
        metadata["execution"] = _run_metadata(rng)
        cell = {"cell_type": "code", "execution_count": i + 1, "id": cid, "metadata": metadata,
                "outputs": _outputs(rng, self.shape, i + 1), "source": _store_source(rng, _source_lines(rng, self.shape))}
        self.named.append((cid, name))
        return cell


def _parameter(rng, k):
    t = rng.choice(["str", "int", "float", "bool", "list"])
    value = {"str": lambda: "s3://bucket/%s/%s.parquet" % (rng.choice(IDENT), rng.choice(IDENT)),
             "int": lambda: str(rng.randint(0, 10**6)), "float": lambda: repr(round(rng.random() * 10, 5)),
             "bool": lambda: rng.choice(["true", "false"]),
             "list": lambda: json.dumps([rng.choice(IDENT) for _ in range(rng.randint(1, 6))])}[t]()
    return {"name": "%s_%s_%d" % (rng.choice(IDENT), rng.choice(IDENT), k), "type": t, "value": value,
            "description": "%s" % rng.choice(IDENT)}


def make_base(rng, shape, size):
    b = Builder(rng, shape)
    cells, total, i = [], 0, 0
    while total < size:
        c = b.cell(i)
        cells.append(c)
        total += len(json.dumps(c, indent=1, ensure_ascii=False).encode("utf-8")) + 2
        i += 1
    params = [_parameter(rng, k) for k in range(rng.randint(20, 300))]
    meta = {"canvas": {"parameters": params, "layout": {"zoom": 0.8, "x": -120, "y": 40}},
            "kernelspec": {"display_name": "Python 3 (ipykernel)", "language": "python", "name": "python3"},
            "language_info": {"codemirror_mode": {"name": "ipython", "version": 3}, "file_extension": ".py",
                              "name": "python", "version": "3.12.4"}}
    return {"cells": cells, "metadata": meta, "nbformat": 4, "nbformat_minor": 5}, b


def _rewrite(rng, shape, lines, where):
    """Changes `lines` around position `where`: a line rewritten, inserted, or deleted."""
    r = rng.random()
    if r < 0.5 or len(lines) < 2:
        end = "\n" if lines[where].endswith("\n") else ""
        lines[where] = _code_line(rng, shape).rstrip("\n") + "  # " + _word(rng, shape) + end
    elif r < 0.8:
        lines.insert(where, _code_line(rng, shape))
    else:
        del lines[where]
        lines[-1] = lines[-1].rstrip("\n") or "pass"


def _edit_source(rng, shape, cell, part):
    """Edits the cell's source in its first, middle or last third (part 0, 1, 2), keeping its
    stored form (a list or one text)."""
    lines = _lines_of(cell["source"])
    m = len(lines)
    lo, hi = m * part // 3, max(m * part // 3, m * (part + 1) // 3 - 1)
    _rewrite(rng, shape, lines, rng.randint(lo, min(hi, m - 1)))
    cell["source"] = lines if isinstance(cell["source"], list) else "".join(lines)


def derive_sides(rng, base, builder, shape):
    cells = base["cells"]
    n = len(cells)
    sides = [list(cells), list(cells)]  # current, incoming; cells shared with the base until changed

    def own(side, k):
        if sides[side][k] is cells[k]:
            sides[side][k] = copy.deepcopy(cells[k])
        return sides[side][k]

    code = [k for k, c in enumerate(cells) if c["cell_type"] == "code"]
    order = list(code)
    rng.shuffle(order)
    take = lambda share: [order.pop() for _ in range(min(len(order), max(1, int(len(code) * share))))]

    for k in take(0.05):  # both sides, distinct places: a source merge without conflict
        if len(_lines_of(cells[k]["source"])) >= 6:
            _edit_source(rng, shape, own(0, k), 0)
            _edit_source(rng, shape, own(1, k), 2)
        else:
            _edit_source(rng, shape, own(0, k), 1)
    for k in take(0.015):  # both sides, the same place: a conflict
        lines = _lines_of(cells[k]["source"])
        where = rng.randrange(len(lines))
        for side in (0, 1):
            c = own(side, k)
            ls = _lines_of(c["source"])
            end = "\n" if ls[where].endswith("\n") else ""
            ls[where] = ls[where].rstrip("\n") + "  # side %d %s" % (side, _word(rng, shape)) + end
            c["source"] = ls if isinstance(c["source"], list) else "".join(ls)
    for side in (0, 1):
        for k in take(0.10):  # one side's source edits, one to three places
            for _ in range(rng.randint(1, 3)):
                _edit_source(rng, shape, own(side, k), rng.randint(0, 2))
    for k in rng.sample(code, int(len(code) * 0.4)):  # the current branch re-ran these cells
        c = own(0, k)
        c["execution_count"] = (c.get("execution_count") or 0) + 1000
        c["metadata"]["execution"] = _run_metadata(rng)
        if rng.random() < 0.5:
            c["outputs"] = _outputs(rng, shape, c["execution_count"])
    for side in (0, 1):
        for k in rng.sample(code, max(1, int(len(code) * 0.02))):
            canvas = own(side, k)["metadata"]["canvas"]
            r = rng.random()
            if r < 0.3:
                canvas["name"] += "_v%d" % (side + 2)
            elif r < 0.55:
                canvas["headerColor"] = rng.choice(COLOURS)
            elif r < 0.8:
                canvas["comments"].append({"author": rng.choice(AUTHORS), "text": _phrase(rng, shape, 8),
                                           "timestamp": _stamp(rng)})
            else:  # re-parented: one parent dropped, one added
                if canvas["parents"]:
                    del canvas["parents"][rng.randrange(len(canvas["parents"]))]
                canvas["parents"] += builder.parents()[:1]

    removed = [set(take(0.02)), set(take(0.02))]
    # A few cells removed by one side and edited by the other.
    for side in (0, 1):
        for k in take(0.003):
            removed[side].add(k)
            _edit_source(rng, shape, own(1 - side, k), 1)
    out = []
    for side in (0, 1):
        kept = [c for k, c in enumerate(sides[side]) if k not in removed[side]]
        if side == 0:  # moved cells
            for _ in range(max(1, len(kept) // 50)):
                c = kept.pop(rng.randrange(len(kept)))
                kept.insert(rng.randrange(len(kept) + 1), c)
        for j in range(max(1, n * 3 // 100)):
            kept.insert(rng.randrange(len(kept) + 1), builder.cell(n + 10_000 * (side + 1) + j))
        params = [dict(p) for p in base["metadata"]["canvas"]["parameters"]]
        for p in rng.sample(params, max(1, len(params) // 10)):
            p["value"] = _parameter(rng, 0)["value"]
        for _ in range(2):
            del params[rng.randrange(len(params))]
        params += [_parameter(rng, 1000 * (side + 1) + k) for k in range(5)]
        meta = dict(base["metadata"], canvas=dict(base["metadata"]["canvas"], parameters=params))
        if side == 1:
            meta["language_info"] = dict(meta["language_info"], version="3.12.5")
        out.append(dict(base, cells=kept, metadata=meta))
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
    shape = Shape(kind)
    shape.image_max = min(shape.image_max, size // 20)
    base, builder = make_base(rng, shape, size)
    current, incoming = derive_sides(rng, base, builder, shape)
    for file, nb in (("base", base), ("current", current), ("incoming", incoming)):
        write_notebook(os.path.join(folder, file + ".ipynb"), nb)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return folder


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir", nargs="?")
    ap.add_argument("sets", nargs="*", help="names of sets (default: all)")
    ap.add_argument("--seed", type=int, default=7351)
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
