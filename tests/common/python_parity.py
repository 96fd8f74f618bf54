"""Compares the notebook text form with python3's json module (json.loads, then json.dumps with
its defaults) on generated documents, valid and damaged: both must accept a text and write the
same bytes, or both must refuse it."""
import json
import random
import subprocess
import sys
import tempfile
import os

ROUNDTRIP = sys.argv[1]
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20261218)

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


def ours(path):
    r = subprocess.run([ROUNDTRIP, path], capture_output=True)
    return r.stdout if r.returncode == 0 else None


def main():
    count = int(os.environ.get("OLVEX_PARITY_CASES", "600"))
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "doc.json")
        for i in range(count):
            doc = ws() + value() + ws()
            data = doc.encode("utf-8") if i % 3 else damaged(doc)
            with open(path, "wb") as f:
                f.write(data)
            want, got = python_form(data), ours(path)
            if want != got:
                failures += 1
                if failures <= 10:
                    print("MISMATCH for input %r\n  python: %r\n  ours:   %r" % (data, want, got))
    print("%d passed, %d failed" % (count - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
