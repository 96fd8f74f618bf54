#!/usr/bin/env python3
"""Prints the tables of bench/run.sh from the files it collected in OUT_DIR: json_bench.json
(Google Benchmark, medians of repetitions), python.json (python_json.py), hyperfine-<set>.json
and memory.txt ("<set> <max RSS kB> <input bytes>" lines)."""
import json
import os
import sys

MB = 1e6


def gbench(path):
    """{(benchmark, set): (bytes per second, real time in s)} from the median aggregates."""
    out = {}
    if not os.path.exists(path):
        return out
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        what, name = b["run_name"].split("/")[:2]
        out[(what, name)] = (b.get("bytes_per_second", 0.0), b["real_time"] * scale[b["time_unit"]])
    return out


def order(name):
    kind, _, size = name.partition("-")
    return (kind, int("".join(c for c in size if c.isdigit()) or 0))


def json_table(out_dir):
    g = gbench(os.path.join(out_dir, "json_bench.json"))
    py_path = os.path.join(out_dir, "python.json")
    py = json.load(open(py_path)) if os.path.exists(py_path) else {}
    sets = sorted({n for (_, n) in g}, key=order)
    if not sets:
        return
    print("\nJSON core, MB/s of the input file (medians; read includes freeing the tree):")
    head = "%-14s %7s %8s %8s %9s %8s %8s %8s %9s" % ("set", "MB", "read", "write", "read+wr",
                                                     "python", "ratio", "simd", "rw/simd")
    print(head)
    print("-" * len(head))
    for n in sets:
        rate = lambda w: g.get((w, n), (0.0, 0.0))[0] / MB
        rw = rate("json_read_write")
        p = py.get(n)
        prate = p["bytes"] / p["total_s"] / MB if p else 0.0
        simd = rate("simdjson_parse")
        print("%-14s %7.1f %8.0f %8.0f %9.0f %8.1f %8s %8s %9s" % (
            n, (p["bytes"] if p else 0) / MB, rate("json_read"), rate("json_write"), rw, prate,
            "%.1fx" % (rw / prate) if prate and rw else "-",
            "%.0f" % simd if simd else "-", "%.2fx" % (simd / rw) if simd and rw else "-"))
    print("ratio: read+write against python3's json.load + json.dumps of the same file, this run;")
    print("rw/simd: time of read+write over the time of a SIMD parser's parse-only pass (simdjson).")


def merge_table(out_dir):
    mem = {}
    mem_path = os.path.join(out_dir, "memory.txt")
    if os.path.exists(mem_path):
        for line in open(mem_path):
            name, rss_kb, inputs = line.split()
            mem[name] = (int(rss_kb) * 1024, int(inputs))
    runs = {}
    for f in os.listdir(out_dir):
        if f.startswith("hyperfine-") and f.endswith(".json"):
            runs[f[len("hyperfine-"):-len(".json")]] = json.load(open(os.path.join(out_dir, f)))["results"]
    skipped_path = os.path.join(out_dir, "skipped.txt")
    skipped = [l.split(None, 1) for l in open(skipped_path)] if os.path.exists(skipped_path) else []
    if not runs and not skipped:
        return
    print("\nWhole process on the triple (hyperfine; median ± standard deviation, seconds):")
    head = "%-14s %8s %17s %17s %17s %9s %9s %9s %8s" % (
        "set", "in MB", "olvexmerge", "git merge-file", "cat (I/O)", "vs git", "vs cat",
        "peak MB", "peak/in")
    print(head)
    print("-" * len(head))
    for n in sorted(runs, key=order):
        r = {x["command"]: x for x in runs[n]}
        cell = lambda c: "%.3f ± %.3f" % (r[c]["median"], r[c].get("stddev") or 0.0) if c in r else "-"
        ratio = lambda a, b: "%.2fx" % (r[a]["median"] / r[b]["median"]) if a in r and b in r else "-"
        rss, inputs = mem.get(n, (0, 0))
        print("%-14s %8.1f %17s %17s %17s %9s %9s %9s %8s" % (
            n, inputs / MB, cell("olvexmerge"), cell("git merge-file"), cell("cat"),
            ratio("olvexmerge", "git merge-file"), ratio("olvexmerge", "cat"),
            "%.0f" % (rss / MB) if rss else "-", "%.2fx" % (rss / inputs) if rss else "-"))
    for name, why in skipped:
        print("%-14s olvexmerge not timed: %s" % (name, why.strip()))
    print("vs git / vs cat: olvexmerge's median over git merge-file's (a line merge of the same")
    print("three files) and over cat's (reading the three files, writing one: the I/O floor).")
    print("peak/in: olvexmerge's maximum resident set (/usr/bin/time -v) over the three inputs' bytes.")


def main():
    out_dir = sys.argv[1]
    json_table(out_dir)
    merge_table(out_dir)


if __name__ == "__main__":
    main()
