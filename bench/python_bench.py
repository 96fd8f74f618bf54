"""Times the Python package on notebook triples (bench/gen_notebooks.py's sets): reading and
writing against Python's json module, and the merge and the diff over Python objects and over
texts. Figures are medians, in MB of the input per second (the three files for a merge, two
for a diff).

usage: PYTHONPATH=build/release/python python3 bench/python_bench.py SET-DIR... [--runs N]"""
import json
import os
import statistics
import sys
import time

import olvex

args = [a for a in sys.argv[1:] if not a.startswith("--runs")]
runs = int(next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--runs=")), "5"))


def median_seconds(call):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def report(name, megabytes, seconds):
    print(f"  {name:<34} {seconds * 1000:9.1f} ms  {megabytes / seconds:8.1f} MB/s")


for folder in args:
    texts = {}
    for version in ("base", "current", "incoming"):
        with open(os.path.join(folder, version + ".ipynb"), encoding="utf-8") as f:
            texts[version] = f.read()
    three = [texts[v] for v in ("base", "current", "incoming")]
    mb3 = sum(len(t.encode("utf-8")) for t in three) / 1e6
    mb1 = len(texts["current"].encode("utf-8")) / 1e6
    mb2 = mb1 + len(texts["base"].encode("utf-8")) / 1e6
    objects = [json.loads(t) for t in three]
    print(f"{os.path.basename(folder.rstrip('/'))}: {mb3:.1f} MB in three files")
    report("json.loads (current)", mb1, median_seconds(lambda: json.loads(texts["current"])))
    report("olvex.loads (current)", mb1, median_seconds(lambda: olvex.loads(texts["current"])))
    report("json.dumps (current)", mb1, median_seconds(lambda: json.dumps(objects[1])))
    report("olvex.dumps (current)", mb1, median_seconds(lambda: olvex.dumps(objects[1])))
    report("olvex.merge_text (texts)", mb3, median_seconds(lambda: olvex.merge_text(*three, "nb.ipynb")))
    report("olvex.merge (objects)", mb3, median_seconds(lambda: olvex.merge(*objects, "nb.ipynb")))
    report("json.loads x3 + merge + json.dumps", mb3,
           median_seconds(lambda: json.dumps(olvex.merge(*[json.loads(t) for t in three], "nb.ipynb").merged)))
    report("olvex.diff_text (base, current)", mb2, median_seconds(lambda: olvex.diff_text(texts["base"], texts["current"])))
    report("olvex.diff (objects)", mb2, median_seconds(lambda: olvex.diff(objects[0], objects[1])))
