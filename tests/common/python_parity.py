"""Compares the JSON core with python3's json module.

1. The notebook text form (json.loads, then json.dumps with its defaults) on generated documents,
   valid and damaged: both must accept a text and write the same bytes, or both must refuse it.
2. The other layouts (json.dumps(obj, indent=N, ensure_ascii=E), plus a final line feed or not)
   on the valid ones, each in a layout drawn at random, and on notebooks: the real ones of the
   examples and the test fixtures, and generated ones (bench/gen_notebooks.py), in every layout
   of LAYOUTS. Both must write the same bytes, and the layout recognised in python's bytes must
   write them back unchanged.

    python_parity.py JSON_ROUNDTRIP [SEED]
"""
import glob
import json
import os
import random
import re
import subprocess
import sys
import tempfile

ROUNDTRIP = sys.argv[1]
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20261218)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "bench"))
import gen_notebooks  # noqa: E402

# (indent, ensure_ascii, final line feed); the first is the notebook text form, the second the
# notebook editor's own.
LAYOUTS = [(None, True, False), (1, False, True), (2, True, False), (0, False, False), (4, False, True),
           (None, False, True), (3, True, True)]
LONE_SURROGATE = re.compile("[\ud800-\udfff]")

WS = [" ", "\t", "\n", "\r", ""]


def ws():
    return "".join(rng.choice(WS) for _ in range(rng.randint(0, 2)))


def text():
    out = []
    for _ in range(rng.randint(0, 12)):
        r = rng.random()
        if r < 0.4:
            out.append(rng.choice("abcxyz /~ 0189-_"))
        elif r < 0.5:
            out.append(rng.choice(['\\"', "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t"]))
        elif r < 0.6:
            out.append("\\u%04x" % rng.choice([0, 1, 0x1F, 0x7F, 0xE9, 0x2028, 0xFFFF]))
        elif r < 0.7:
            # surrogate escapes: paired, lone, reversed
            hi, lo = rng.randint(0xD800, 0xDBFF), rng.randint(0xDC00, 0xDFFF)
            out.append(rng.choice(["\\u%04x\\u%04X" % (hi, lo), "\\u%04x" % hi, "\\u%04x" % lo,
                                   "\\u%04x\\u%04x" % (lo, hi)]))
        elif r < 0.85:
            out.append(chr(rng.choice([0xE9, 0x3B1, 0x4E2D, 0x2028, 0xFEFF, 0x7F, 0x1F600, 0x10FFFF, 0xA0])))
        else:
            out.append(chr(rng.randint(0x20, 0x7E)).replace('"', "").replace("\\", ""))
    return '"' + "".join(out) + '"'


def number():
    r = rng.random()
    if r < 0.3:
        return str(rng.randint(-10**6, 10**6))
    if r < 0.4:
        return str(rng.choice([-1, 1]) * rng.randint(10**18, 10**40))
    if r < 0.5:
        return rng.choice(["-0", "0", "-0.0", "0.0", "1e400", "-1e400", "1e-400", "-1e-400", "5e-324",
                           "NaN", "Infinity", "-Infinity", "1E2", "1e+2", "1e-2", "0e0"])
    mant = str(rng.randint(0, 10**rng.randint(1, 19)))
    if mant != "0" and mant.startswith("0"):
        mant = mant.lstrip("0") or "0"
    s = rng.choice(["", "-"]) + mant
    if rng.random() < 0.7:
        s += "." + str(rng.randint(0, 10**rng.randint(1, 17)))
    if rng.random() < 0.5:
        s += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 330))
    return s


def value(depth=0):
    r = rng.random()
    if depth < 5 and r < 0.25:
        keys = [text() for _ in range(rng.randint(0, 5))]
        if keys and rng.random() < 0.3:
            keys.append(rng.choice(keys))  # a repeated key
        return "{" + ",".join(ws() + k + ws() + ":" + ws() + value(depth + 1) + ws() for k in keys) + "}"
    if depth < 5 and r < 0.45:
        return "[" + ",".join(ws() + value(depth + 1) + ws() for _ in range(rng.randint(0, 5))) + "]"
    if r < 0.7:
        return text()
    if r < 0.9:
        return number()
    return rng.choice(["true", "false", "null"])


def damaged(doc):
    b = bytearray(doc.encode("utf-8"))
    for _ in range(rng.randint(1, 3)):
        op = rng.random()
        pos = rng.randint(0, len(b))
        if op < 0.4 and b:
            del b[min(pos, len(b) - 1)]
        elif op < 0.8:
            b[pos:pos] = bytes([rng.choice(b' ,:[]{}"\\e.-+0x\x00\x1f\xff\xc3\xed\xef')])
        else:
            b[pos:pos] = rng.choice([b"\xef\xbb\xbf", b"\xed\xa0\x80", b"NaN", b"\xf0\x9f"])
    return bytes(b)


def python_form(data):
    try:
        return json.dumps(json.loads(data.decode("utf-8"))).encode("ascii")
    except (ValueError, UnicodeDecodeError, RecursionError):
        return None


def dumps(obj, layout):
    """python's bytes in a layout. A lone surrogate, which python cannot encode as UTF-8, is
    written as its escape, as the writer does."""
    indent, ensure_ascii, newline = layout
    text = json.dumps(obj, indent=indent, ensure_ascii=ensure_ascii)
    if not ensure_ascii:
        text = LONE_SURROGATE.sub(lambda m: "\\u%04x" % ord(m.group()), text)
    return (text + ("\n" if newline else "")).encode("utf-8")


def layout_options(layout):
    indent, ensure_ascii, newline = layout
    return ((["--indent", str(indent)] if indent is not None else []) + ([] if ensure_ascii else ["--raw"]) +
            (["--newline"] if newline else []))


def ours(path, options=()):
    r = subprocess.run([ROUNDTRIP, path, *options], capture_output=True)
    return r.stdout if r.returncode == 0 else None


class Report:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, what, want, got):
        if want == got:
            self.passed += 1
            return
        self.failed += 1
        if self.failed <= 10:
            print("MISMATCH: %s\n  python: %r\n  ours:   %r" % (what, want[:2000] if want else want,
                                                             got[:2000] if got else got))


def check_layout(report, tmp, obj, layout, what):
    """Writing obj in layout gives python's bytes, and the layout recognised in them keeps them."""
    want = dumps(obj, layout)
    source = os.path.join(tmp, "layout-source.json")
    with open(source, "wb") as f:
        f.write(want)
    report.check("%s in layout %r" % (what, layout), want, ours(source, layout_options(layout)))
    report.check("%s kept in its own layout %r" % (what, layout), want, ours(source, ["--keep"]))


def notebooks():
    """(name, document): the real notebooks, then generated ones of a few kinds."""
    for path in sorted(glob.glob(os.path.join(ROOT, "examples", "*", "*.ipynb")) +
                       glob.glob(os.path.join(ROOT, "tests", "spine", "fixtures", "*.ipynb"))):
        with open(path, encoding="utf-8") as f:
            yield os.path.relpath(path, ROOT), json.load(f)
    for kind, size in (("cells", 40), ("text", 20_000), ("images", 30_000)):
        nrng = random.Random("%s-%d" % (kind, size))
        base = gen_notebooks.make_base(nrng, kind, size)
        yield "generated %s notebook" % kind, base
        yield "generated %s notebook, one side" % kind, gen_notebooks.derive_sides(nrng, base, small=True)[0]


def main():
    count = int(os.environ.get("OLVEX_PARITY_CASES", "600"))
    report = Report()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.json")
        for i in range(count):
            doc = ws() + value() + ws()
            data = doc.encode("utf-8") if i % 3 else damaged(doc)
            with open(path, "wb") as f:
                f.write(data)
            report.check("input %r" % data, python_form(data), ours(path))
            if i % 3 and python_form(data) is not None:
                check_layout(report, tmp, json.loads(data.decode("utf-8")), rng.choice(LAYOUTS), "input %r" % data)
        for name, nb in notebooks():
            for layout in LAYOUTS:
                check_layout(report, tmp, nb, layout, name)
    print("%d passed, %d failed" % (report.passed, report.failed))
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
