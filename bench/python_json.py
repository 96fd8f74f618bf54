#!/usr/bin/env python3
"""Times python3's json.load + json.dumps (its defaults: the notebook text form) on the current
version of every set under DATA_DIR: a few rounds each, the median kept. Writes JSON to OUT:
{set: {"bytes": n, "load_s": t, "dumps_s": t, "total_s": t, "rounds": k}}."""
import gc
import json
import os
import statistics
import sys
import time


def measure(path, rounds):
    load, dumps, total = [], [], []
    for _ in range(rounds):
        gc.collect()
        t0 = time.perf_counter()
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        t1 = time.perf_counter()
        text = json.dumps(doc)
        t2 = time.perf_counter()
        del doc, text
        t3 = time.perf_counter()
        load.append(t1 - t0)
        dumps.append(t2 - t1)
        total.append(t3 - t0)  # freeing included, as in the C++ figures
    return {"load_s": statistics.median(load), "dumps_s": statistics.median(dumps),
            "total_s": statistics.median(total), "rounds": rounds}


def main():
    data_dir, out = sys.argv[1], sys.argv[2]
    results = {}
    for name in sorted(os.listdir(data_dir)):
        path = os.path.join(data_dir, name, "current.ipynb")
        if not os.path.exists(path):
            continue
        size = os.path.getsize(path)
        rounds = 5 if size < 30_000_000 else 3
        results[name] = dict(measure(path, rounds), bytes=size)
        print("  python json  %-14s %7.1f MB/s" % (name, size / results[name]["total_s"] / 1e6), flush=True)
    with open(out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
