#!/usr/bin/env python3
"""Whole olvexmerge runs with the source merges through git (the default) and in the process
(--source-merge=in-process), side by side: rounds interleaved (the order swapping every round),
on all cores and on two (taskset), medians. Every run's merged file must be the same bytes.

    source_merge.py OLVEXMERGE DATA_DIR [SET...] [--rounds N] [--out FILE]

DATA_DIR holds the sets of gen_notebooks.py (each a folder with base, current and incoming
.ipynb). Prints one line a set and core count: the medians, in-process over git, and how many
source merges ran in the process (from the -v record of a separate run)."""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WAYS = {"git": [], "in-process": ["--source-merge=in-process"]}


def run(cmd, d, work, way, taskset):
    shutil.copyfile(os.path.join(d, "current.ipynb"), work)
    args = taskset + [cmd, "--base-file", os.path.join(d, "base.ipynb"), "--current-file", work,
                      "--incoming-file", os.path.join(d, "incoming.ipynb"), "--file-path", "notebook.ipynb"]
    t0 = time.perf_counter()
    subprocess.run(args + WAYS[way], check=True)
    took = time.perf_counter() - t0
    with open(work, "rb") as f:
        return took, f.read()


def counts(cmd, d, work):
    shutil.copyfile(os.path.join(d, "current.ipynb"), work)
    p = subprocess.run([cmd, "-v", "--source-merge=in-process", "--base-file", os.path.join(d, "base.ipynb"),
                        "--current-file", work, "--incoming-file", os.path.join(d, "incoming.ipynb"),
                        "--file-path", "notebook.ipynb"], check=True, capture_output=True, text=True)
    m = re.search(r"source merges: (\d+) in the process, (\d+) through git", p.stderr)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("olvexmerge")
    ap.add_argument("data")
    ap.add_argument("sets", nargs="*")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--out")
    a = ap.parse_args()
    sets = a.sets or sorted(s for s in os.listdir(a.data) if os.path.exists(os.path.join(a.data, s, "base.ipynb")))
    cores = [("all", [])]
    if shutil.which("taskset") and (os.cpu_count() or 1) > 2:
        cores.append(("2", ["taskset", "-c", "0,1"]))
    results = []
    print("%-14s %5s %12s %12s %8s %14s" % ("set", "cores", "git (s)", "in-proc (s)", "ratio", "here / by git"))
    with tempfile.TemporaryDirectory(prefix="olvex-bench-") as tmp:
        work = os.path.join(tmp, "current.ipynb")
        for s in sets:
            d = os.path.join(a.data, s)
            here, by_git = counts(a.olvexmerge, d, work)
            for label, taskset in cores:
                times = {w: [] for w in WAYS}
                outputs = set()
                for r in range(a.rounds):
                    for way in (list(WAYS) if r % 2 == 0 else list(reversed(WAYS))):
                        took, out = run(a.olvexmerge, d, work, way, taskset)
                        times[way].append(took)
                        outputs.add(out)
                if len(outputs) != 1:
                    sys.exit("%s: the merged files differ between the two ways" % s)
                g, i = statistics.median(times["git"]), statistics.median(times["in-process"])
                print("%-14s %5s %12.4f %12.4f %7.2fx %14s" % (s, label, g, i, i / g, "%d / %d" % (here, by_git)))
                results.append({"set": s, "cores": label, "git_s": g, "in_process_s": i,
                                "merged_here": here, "through_git": by_git})
    print("ratio: the in-process run's median over the git run's; here / by git: source merges that "
          "ran in the process and through git in one run with -v.")
    if a.out:
        with open(a.out, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
