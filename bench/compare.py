#!/usr/bin/env python3
"""Side-by-side timing of whole processes in interleaved rounds (bench/compare.sh runs it).

    compare.py BUILD_DIR DATA_DIR OUT_DIR SET...     measure, write OUT_DIR/compare.json, report
    compare.py --report OUT_DIR/compare.json         print the report of an earlier run again

What it measures, each on all cores and pinned to two (the affinity of this process, which every
child inherits, as `taskset -c 0,1` gives it):

- merge: `olvexmerge` against `git merge-file` on each triple of SET..., the bare command line
  and, beside it, the driver line that `olvex register` writes in git mode with
  `--source-merge=in-process` added;
- self-merge: olvexmerge of a text-heavy notebook with itself against python3 reading it three
  times (json.load) and writing it once (json.dumps);
- diff: `olvexdiff` of base and current against bench/python_diff.py (json.load of both, the same
  diff in Python, json.dumps of the result, which writes the same bytes), whose own phase times
  give python's load + dumps apart from its diff;
- peak memory: the maximum resident set of every olvexmerge run (wait4's rusage), against the
  bytes of its three inputs;
- growth: olvexmerge and git merge-file on notebooks of 1,000 to 100,000 small cells
  (bench/growth.py), as milliseconds per thousand cells.

How: for every comparison the two commands run once each untimed (page cache warm, exit status
checked), then in rounds, A B in even rounds and B A in odd ones, so the drift of a shared machine
hits both. Before every run of a command that writes the current file, a fresh copy of it is made
(not timed). A time is the wall clock from spawning the process to reaping it: process start,
dynamic loading, reading, writing, and for olvexmerge its `git merge-file` children, all inside.
Reported: medians over rounds, the spread of each (max - min over the median), and ratios as the
median of the per-round ratios with their smallest and largest value. Never a best run.

Environment: OLVEX_BENCH_ROUNDS (rounds, default 5), OLVEX_BENCH_BIG_ROUNDS (rounds for inputs
over 150 MB and for the growth run, default 3), OLVEX_BENCH_LIMIT (seconds one command may take,
default 120: a comparison whose command takes longer is reported, not timed), OLVEX_BENCH_CPUS
(the two cores, default "0,1"), OLVEX_BENCH_IN_PROCESS (0: time the bare command line only), OLVEX_SELF_SET and OLVEX_DIFF_SETS (the sets of the self-merge
and of the diff, default text-20mb, and text-20mb pipe-text-20mb), OLVEX_GROWTH_KINDS (default
"incoming-all mixed"), OLVEX_GROWTH_SIZES (default "1000 5000 20000 100000").
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MB = 1e6


def env_int(name, default):
    return int(os.environ.get(name, default))


class Runner:
    """Spawns one command at a time and measures it."""

    def __init__(self, limit):
        self.limit = limit

    def run(self, argv, stdout=os.devnull):
        """{"s": wall seconds, "rss_kb": peak RSS, "user", "sys", "status"}; status None on time-out."""
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
                   (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        killed = []
        timer = threading.Timer(self.limit, lambda: (killed.append(1), os.kill(pid, signal.SIGKILL)))
        timer.start()
        _, wstatus, ru = os.wait4(pid, 0)
        t1 = time.perf_counter()
        timer.cancel()
        status = None if killed else os.waitstatus_to_exitcode(wstatus)
        return {"s": t1 - t0, "rss_kb": ru.ru_maxrss, "user": ru.ru_utime, "sys": ru.ru_stime, "status": status}


class Command:
    """One side of a comparison: argv, the file to refresh before each run, what counts as success."""

    def __init__(self, name, argv, fresh=None, ok=lambda s: s == 0, stdout=os.devnull, times=None):
        self.name, self.argv, self.fresh, self.ok, self.stdout, self.times = name, argv, fresh, ok, stdout, times

    def prepare(self):
        if self.fresh:
            shutil.copyfile(*self.fresh)


def git_ok(status):
    return 0 <= status <= 127  # git merge-file exits with the number of conflicts


def compare(runner, a, b, rounds, cpu_sets, say):
    """Interleaved rounds of commands a and b under each affinity. Returns
    {cores: {"a": [runs], "b": [runs]}} or {"error": text}."""
    for c in (a, b):  # untimed: warms the page cache and checks that the command works
        c.prepare()
        r = runner.run(c.argv, c.stdout)
        if r["status"] is None:
            return {"error": "%s over %ds" % (c.name, runner.limit)}
        if not c.ok(r["status"]):
            return {"error": "%s exit status %d" % (c.name, r["status"])}
    out = {label: {"a": [], "b": []} for label, _ in cpu_sets}
    for k in range(rounds):
        for label, cpus in cpu_sets:
            os.sched_setaffinity(0, cpus)
            for key, c in ((("a", a), ("b", b)) if k % 2 == 0 else (("b", b), ("a", a))):
                c.prepare()
                r = runner.run(c.argv, c.stdout)
                if c.times:
                    with open(c.times) as f:
                        r["phases"] = json.load(f)
                if r["status"] is None or not c.ok(r["status"]):
                    os.sched_setaffinity(0, cpu_sets[0][1])
                    return {"error": "%s failed in round %d (%s)" % (c.name, k + 1, r["status"])}
                out[label][key].append(r)
        os.sched_setaffinity(0, cpu_sets[0][1])
        say(".")
    return out


def input_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, v + ".ipynb")) for v in ("base", "current", "incoming"))


# The options of the driver line that `olvex register` writes in git mode, as git expands them
# (labels as git gives them for a merge of branch "topic" into HEAD); with --conflict-status a
# merge that leaves conflicts exits 1.
GIT_MODE = ["--conflict-status", "--keep-layout", "--text-fallback", "--summary", "--marker-size=7",
            "--ancestor-label=merged common ancestors", "--current-label=HEAD", "--incoming-label=topic"]


def merge_commands(build, folder, work, extra=()):
    cur = os.path.join(work, "current.ipynb")
    base, inc, orig = (os.path.join(folder, v + ".ipynb") for v in ("base", "incoming", "current"))
    ours = Command("olvexmerge", [os.path.join(build, "scripts", "olvexmerge"), "--base-file", base,
                                  "--current-file", cur, "--incoming-file", inc, "--file-path", "notebook.ipynb"]
                   + list(extra), fresh=(orig, cur), ok=(lambda st: st in (0, 1)) if extra else (lambda st: st == 0))
    git = Command("git merge-file", [shutil.which("git"), "merge-file", cur, base, inc], fresh=(orig, cur), ok=git_ok)
    return ours, git


def measure(build, data, out_dir, sets):
    rounds = env_int("OLVEX_BENCH_ROUNDS", 5)
    big_rounds = env_int("OLVEX_BENCH_BIG_ROUNDS", 3)
    runner = Runner(env_int("OLVEX_BENCH_LIMIT", 120))
    all_cpus = os.sched_getaffinity(0)
    two = {int(c) for c in os.environ.get("OLVEX_BENCH_CPUS", "0,1").split(",")}
    cpu_sets = [("all", all_cpus), ("2", two)]
    work = os.path.join(out_dir, "work")
    os.makedirs(work, exist_ok=True)
    py = shutil.which("python3")
    say = lambda s: (sys.stderr.write(s), sys.stderr.flush())
    started = time.time()
    res = {"cpus_all": len(all_cpus), "cpus_2": sorted(two), "rounds": rounds, "big_rounds": big_rounds,
           "load_before": os.getloadavg(), "merge": {}, "merge_in_process": {}, "self": {}, "diff": {}, "growth": {}}
    in_process = env_int("OLVEX_BENCH_IN_PROCESS", 1) != 0

    for s in sets:
        folder = os.path.join(data, s)
        n_in = input_bytes(folder)
        say("  merge %-18s" % s)
        ours, git = merge_commands(build, folder, work)
        r = compare(runner, ours, git, big_rounds if n_in > 150 * MB else rounds, cpu_sets, say)
        res["merge"][s] = dict(r, inputs=n_in)
        say(" %s\n" % r.get("error", "done"))
        if in_process:
            say("  merge %-18s" % (s + " (in-process)"))
            ours, git = merge_commands(build, folder, work, GIT_MODE + ["--source-merge=in-process"])
            r = compare(runner, ours, git, big_rounds if n_in > 150 * MB else rounds, cpu_sets, say)
            res["merge_in_process"][s] = dict(r, inputs=n_in)
            say(" %s\n" % r.get("error", "done"))

    s = os.environ.get("OLVEX_SELF_SET", "text-20mb")
    if os.path.isdir(os.path.join(data, s)):
        say("  self-merge %-13s" % s)
        nb = os.path.join(data, s, "base.ipynb")
        cur = os.path.join(work, "self.ipynb")
        ours = Command("olvexmerge", [os.path.join(build, "scripts", "olvexmerge"), "--base-file", nb,
                                      "--current-file", cur, "--incoming-file", nb], fresh=(nb, cur))
        script = ("import json,sys\n"
                  "docs=[json.load(open(p,encoding='utf-8')) for p in sys.argv[1:4]]\n"
                  "open(sys.argv[2],'w',encoding='ascii').write(json.dumps(docs[1]))\n")
        pyside = Command("python3 json", [py, "-c", script, nb, cur, nb], fresh=(nb, cur))
        r = compare(runner, ours, pyside, rounds, cpu_sets, say)
        res["self"][s] = dict(r, inputs=3 * os.path.getsize(nb))
        say(" %s\n" % r.get("error", "done"))

    for s in os.environ.get("OLVEX_DIFF_SETS", "text-20mb pipe-text-20mb").split():
        folder = os.path.join(data, s)
        if not os.path.isdir(folder):
            continue
        say("  diff %-19s" % s)
        prev, cur = os.path.join(folder, "base.ipynb"), os.path.join(folder, "current.ipynb")
        ours_out, py_out, times = (os.path.join(work, n) for n in ("diff-ours.json", "diff-py.json", "diff-times.json"))
        ours = Command("olvexdiff", [os.path.join(build, "scripts", "olvexdiff"), prev, cur], stdout=ours_out)
        pyside = Command("python diff", [py, os.path.join(HERE, "python_diff.py"), prev, cur, py_out, times],
                         times=times)
        r = compare(runner, ours, pyside, rounds, cpu_sets, say)
        if "error" not in r:
            with open(ours_out, "rb") as f1, open(py_out, "rb") as f2:
                r["same_bytes"] = f1.read() == f2.read()
        res["diff"][s] = dict(r, inputs=os.path.getsize(prev) + os.path.getsize(cur))
        say(" %s\n" % r.get("error", "done"))

    growth = os.path.join(data, "growth")
    for kind in os.environ.get("OLVEX_GROWTH_KINDS", "incoming-all mixed").split():
        for n in [int(x) for x in os.environ.get("OLVEX_GROWTH_SIZES", "1000 5000 20000 100000").split()]:
            folder = subprocess.run([py, os.path.join(HERE, "growth.py"), growth, kind, str(n)],
                                    check=True, capture_output=True, text=True).stdout.strip()
            say("  growth %-10s %6d" % (kind, n))
            ours, git = merge_commands(build, folder, work)
            r = compare(runner, ours, git, big_rounds, cpu_sets, say)
            res["growth"]["%s/%d" % (kind, n)] = dict(r, inputs=input_bytes(folder), kind=kind, cells=n)
            say(" %s\n" % r.get("error", "done"))

    shutil.rmtree(work)
    res["seconds"] = time.time() - started
    res["load_after"] = os.getloadavg()
    return res


# ---- the report ----

def med(runs, key="s"):
    return statistics.median(r[key] for r in runs)


def spread(runs):
    xs = [r["s"] for r in runs]
    return (max(xs) - min(xs)) / statistics.median(xs) if len(xs) > 1 else 0.0


def ratios(a_runs, b_runs, fa=lambda r: r["s"], fb=lambda r: r["s"]):
    """Per-round ratios a/b: (median, min, max)."""
    rs = [fa(x) / fb(y) for x, y in zip(a_runs, b_runs)]
    return statistics.median(rs), min(rs), max(rs)


def fmt_t(runs):
    return "%7.3f ±%3.0f%%" % (med(runs), 50 * spread(runs))


def fmt_r(r):
    m, lo, hi = r
    return "%5.2fx [%.2f-%.2f]" % (m, lo, hi)


def order(name):
    pipe = name.startswith("pipe-")
    kind, _, size = name[5 if pipe else 0:].partition("-")
    return (pipe, kind, int("".join(c for c in size if c.isdigit()) or 0))


def merge_table(merges, title, cores):
    p = print
    p("\nMerge: olvexmerge against git merge-file on the same three files (fresh current file each run),")
    p(title)
    head = "%-18s %-6s %7s %14s %14s %20s %8s %7s" % ("set", "cores", "in MB", "olvexmerge s", "git s",
                                                    "ours/git", "peak MB", "peak/in")
    p(head)
    p("-" * len(head))
    for s in sorted(merges, key=order):
        m = merges[s]
        if "error" in m:
            p("%-18s %s" % (s, m["error"]))
            continue
        for key, _ in cores:
            a, b = m[key]["a"], m[key]["b"]
            rss = med(a, "rss_kb") * 1024
            p("%-18s %-6s %7.1f %14s %14s %20s %8.0f %6.2fx" % (s, key, m["inputs"] / MB, fmt_t(a), fmt_t(b),
                                                             fmt_r(ratios(a, b)), rss / MB, rss / m["inputs"]))


def report(res):
    p = print
    cores = [("all", "all %d cores" % res["cpus_all"]), ("2", "2 cores (%s)" % ",".join(map(str, res["cpus_2"])))]
    p("\nolvex whole-process comparison: %d rounds (%d on inputs over 150 MB and in the growth run), "
      "interleaved; load average %.1f before, %.1f after; %.0f s in all." % (
          res["rounds"], res["big_rounds"], res["load_before"][0], res["load_after"][0], res["seconds"]))
    p("Times: median seconds ±half the spread (max-min) over the rounds; ratios: median of the per-round")
    p("ratios [smallest-largest]. Page cache warm; process start and olvexmerge's git children included.")

    for key, title in (("merge", "the bare command line"),
                       ("merge_in_process", "the driver line of `olvex register` (git mode) with --source-merge=in-process")):
        if res.get(key):
            merge_table(res[key], title, cores)

    if res["self"]:
        p("\nDo-nothing merge: a notebook merged with itself, against python3 reading it three times")
        p("(json.load) and writing it once (json.dumps); python's interpreter start included")
        head = "%-18s %-6s %7s %14s %14s %20s" % ("set", "cores", "in MB", "olvexmerge s", "python s", "python/ours")
        p(head)
        p("-" * len(head))
        for s, m in res["self"].items():
            if "error" in m:
                p("%-18s %s" % (s, m["error"]))
                continue
            for key, _ in cores:
                a, b = m[key]["a"], m[key]["b"]
                p("%-18s %-6s %7.1f %14s %14s %20s" % (s, key, m["inputs"] / MB, fmt_t(a), fmt_t(b), fmt_r(ratios(b, a))))

    if res["diff"]:
        p("\nDiff: olvexdiff of base and current against bench/python_diff.py; \"py load+dumps\" is its")
        p("whole process less its diff phase (interpreter start, two json.load, json.dumps, writing)")
        head = "%-18s %-6s %7s %14s %14s %9s %20s %20s %5s" % (
            "set", "cores", "in MB", "olvexdiff s", "python s", "py diff", "py load+dumps/ours", "py all/ours", "same")
        p(head)
        p("-" * len(head))
        for s, m in res["diff"].items():
            if "error" in m:
                p("%-18s %s" % (s, m["error"]))
                continue
            for key, _ in cores:
                a, b = m[key]["a"], m[key]["b"]
                json_part = lambda r: r["s"] - r["phases"]["diff"]
                p("%-18s %-6s %7.1f %14s %14s %9.3f %20s %20s %5s" % (
                    s, key, m["inputs"] / MB, fmt_t(a), fmt_t(b), statistics.median(r["phases"]["diff"] for r in b),
                    fmt_r(ratios(b, a, fa=json_part)), fmt_r(ratios(b, a)), "yes" if m.get("same_bytes") else "NO"))

    if res["growth"]:
        p("\nGrowth: milliseconds per thousand cells (median), olvexmerge and git merge-file")
        head = "%-14s %8s %-6s %12s %10s %12s %10s %8s" % ("kind", "cells", "cores", "olvexmerge s", "ms/1000",
                                                          "git s", "ms/1000", "peak/in")
        p(head)
        p("-" * len(head))
        for g in sorted(res["growth"].values(), key=lambda g: (g["kind"], g["cells"])):
            if "error" in g:
                p("%-14s %8d %s" % (g["kind"], g["cells"], g["error"]))
                continue
            for key, _ in cores:
                a, b = g[key]["a"], g[key]["b"]
                k = g["cells"] / 1000
                p("%-14s %8d %-6s %12.3f %10.1f %12.3f %10.1f %7.2fx" % (
                    g["kind"], g["cells"], key, med(a), 1000 * med(a) / k, med(b), 1000 * med(b) / k,
                    med(a, "rss_kb") * 1024 / g["inputs"]))
    summary(res)


def summary(res):
    p = print
    rows = []  # (what, all-core figure, 2-core figure, goal text, met all, met 2)

    def merge_row(s, goal_all, goal_2, key="merge", what="merge"):
        m = res.get(key, {}).get(s)
        if not m or "error" in m:
            return
        fa = ratios(m["all"]["a"], m["all"]["b"])[0]
        f2 = ratios(m["2"]["a"], m["2"]["b"])[0]
        rows.append(("%s %s, ours/git" % (s, what), "%.2fx" % fa, "%.2fx" % f2,
                     "<= %.2fx / <= %.2fx" % (goal_all, goal_2), fa <= goal_all, f2 <= goal_2))

    for size, goals in (("20mb", (0.5, 0.8)), ("1mb", (1.0, 1.0))):
        for s in sorted(res["merge"], key=order):
            if s.endswith("-" + size):
                merge_row(s, *goals)
                merge_row(s, *goals, key="merge_in_process", what="in-process")
    for s, m in res["self"].items():
        if "error" not in m:
            fa, f2 = (ratios(m[k]["b"], m[k]["a"])[0] for k in ("all", "2"))
            rows.append(("self-merge %s, python/ours" % s, "%.1fx" % fa, "%.1fx" % f2, ">= 12x", fa >= 12, f2 >= 12))
    for s, m in res["diff"].items():
        if "error" not in m:
            fa, f2 = (ratios(m[k]["b"], m[k]["a"], fa=lambda r: r["s"] - r["phases"]["diff"])[0] for k in ("all", "2"))
            rows.append(("olvexdiff %s, py load+dumps/ours" % s, "%.1fx" % fa, "%.1fx" % f2, ">= 12x",
                         fa >= 12, f2 >= 12))
    peaks = [(med(m["all"]["a"], "rss_kb") * 1024 / m["inputs"], s) for s, m in res["merge"].items() if "error" not in m]
    peaks += [(med(g["all"]["a"], "rss_kb") * 1024 / g["inputs"], "%s-%d" % (g["kind"], g["cells"]))
              for g in res["growth"].values() if "error" not in g and g["cells"] >= 100_000]
    big = [x for x in peaks if res["merge"].get(x[1], {}).get("inputs", 1e9) >= 10 * MB]
    if big:
        worst, name = max(big)
        met = sum(1 for x in big if x[0] <= 2.0)
        rows.append(("peak RSS/inputs, worst (%s)" % name, "%.2fx" % worst, "", "<= 2x (%d of %d sets)" % (met, len(big)),
                     worst <= 2.0, None))
    if not rows:
        return
    p("\nSummary against the targets (ratios: median of the per-round ratios)")
    head = "%-48s %10s %10s %22s %8s" % ("figure", "all cores", "2 cores", "target (all / 2)", "met")
    p(head)
    p("-" * len(head))
    yes = lambda b: "-" if b is None else "yes" if b else "no"
    for what, fa, f2, goal, ma, m2 in rows:
        p("%-48s %10s %10s %22s %8s" % (what, fa, f2, goal, yes(ma) + ("" if m2 is None else "/" + yes(m2))))
    p("peak RSS: median over the all-core runs of sets of 10 MB and more, and of the 100,000-cell growth")
    p("notebooks (1 MB sets are mostly the program's own few megabytes).")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--report":
        with open(sys.argv[2]) as f:
            report(json.load(f))
        return 0
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    build, data, out_dir, sets = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    os.makedirs(out_dir, exist_ok=True)
    res = measure(build, data, out_dir, sets)
    path = os.path.join(out_dir, "compare.json")
    with open(path, "w") as f:
        json.dump(res, f, indent=1)
    report(res)
    print("\nRaw rounds: %s (compare.py --report prints this again)" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
