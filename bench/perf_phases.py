#!/usr/bin/env python3
"""Reads `perf script` output (bench/profile.sh writes it) and prints where one process's time
went: per phase, per thread kind and per function.

    perf_phases.py merge|diff SCRIPT_OUTPUT...      (one file a run; phases: medians over runs)

OLVEX_PROFILE_FREQ gives the sampling rate (default 2999 a second) for CPU times in ms.

Phases are found by the functions on the main thread's stack. Since they run one after another,
a phase's wall time is the time from its first main-thread sample to the first sample of the
next phase (the last ends with the process's last sample); its CPU time is the main thread's
samples in it. Source merges run on pool threads and in git children: their CPU is shown apart.
"""
import collections
import os
import re
import statistics
import sys

# (phase, pattern matched against any frame of a main-thread sample), outermost first.
PHASES = {
    "merge": [
        ("read x3", r"olvex::json::read_file\b"),
        ("cell maps x4", r"olvex::build_cell_map\b"),
        ("removed cells", r"olvex::merge_removed_cells\b"),
        ("comp names", r"olvex::rebuild_comp_names\b"),
        ("added cells", r"olvex::merge_added_cells\b"),
        ("kept cells", r"olvex::merge_kept_cells\b"),
        ("parent clean-up", r"olvex::clean_up_parents\b"),
        ("parameters", r"olvex::merge_parameters\b"),
        ("assemble", r"olvex::assemble_merged\b"),
        ("write", r"olvex::replace_file\b"),
    ],
    "diff": [
        ("read x2", r"olvex::json::read_file\b|read_document"),
        ("diff_dicts", r"olvex::diff_dicts\b"),
        ("write", r"olvex::json::write_fd(_in_parts)?\b"),
    ],
}
FREQ = float(os.environ.get("OLVEX_PROFILE_FREQ", "2999"))  # samples a second, as recorded
FREE = re.compile(r"destroy_tree|free_node|Value::release|~MergeState|~Value\b")


def samples(path):
    """(comm, pid, tid, time, [frames leaf first])"""
    head = re.compile(r"^\s*(\S.*?)\s+(\d+)/(\d+)\s+([\d.]+):")
    cur = None
    with open(path, errors="replace") as f:
        for line in f:
            if not line.strip():
                if cur:
                    yield cur
                cur = None
                continue
            if not line.startswith(("\t", " " * 4)) or cur is None:
                m = head.match(line)
                if m:
                    if cur:
                        yield cur
                    cur = (m.group(1), int(m.group(2)), int(m.group(3)), float(m.group(4)), [])
                continue
            parts = line.strip().split(None, 1)
            sym = parts[1] if len(parts) > 1 else "?"
            sym = re.sub(r"\+0x[0-9a-f]+ \(", " (", sym)
            cur[4].append(sym)
    if cur:
        yield cur


def short(sym):
    name = re.sub(r"\s*\(([^()]*/)?([^()/]*)\)$", r"  [\2]", sym)  # keep the object's file name
    name = re.sub(r"\(.*\)(?= |$)", "()", name)  # drop the argument lists
    return name[:110]


def analyse(kind, path, program):
    # Names are matched with or without an inline namespace between "olvex::" and the rest.
    phases = [(n, re.compile(p.replace("olvex::", r"olvex::(?:\w+::)?"))) for n, p in PHASES[kind]]
    starts, ends, cpu = {}, {}, collections.Counter()
    by_phase = collections.defaultdict(collections.Counter)
    within = collections.defaultdict(collections.Counter)  # inclusive, below the phase's function
    threads = collections.Counter()
    flat, incl = collections.Counter(), collections.Counter()
    main_pid, first, last, total = None, None, None, 0
    for comm, pid, tid, t, frames in samples(path):
        if main_pid is None and comm == program:
            main_pid = pid
        if pid != main_pid:
            threads["child processes (%s)" % comm] += 1
            continue
        total += 1
        first = t if first is None else first
        last = t
        # Self time goes to the innermost real function (inlined helpers count for their caller).
        leaf = next((short(f) for f in frames if not f.endswith("(inlined)")), "?")
        flat[leaf] += 1
        for s in set(short(f) for f in frames):
            incl[s] += 1
        if tid != pid:
            threads["pool threads"] += 1
            continue
        threads["main thread"] += 1
        phase, below = None, []
        for name, rx in phases:
            at = next((i for i, f in enumerate(frames) if rx.search(f)), None)
            if at is not None:
                phase, below = name, frames[:at]
                break
        if phase is None and starts and FREE.search(" ".join(frames[:12])):
            phase = "free"
        if phase is None:
            cpu["(no phase: start, exit, other)"] += 1
            continue
        if phase not in starts:
            starts[phase] = t
        ends[phase] = t
        cpu[phase] += 1
        by_phase[phase][leaf] += 1
        for f in set(short(f) for f in below if not f.endswith("(inlined)")):
            within[phase][f] += 1
    # Wall: from a phase's first sample to the next phase's; "free" ends with its last sample,
    # and what follows (the end of the process) is "exit".
    order = sorted(starts, key=starts.get)
    wall = {"start": starts[order[0]] - first} if order else {}
    for i, p in enumerate(order):
        end = starts[order[i + 1]] if i + 1 < len(order) else ends[p]
        wall[p] = end - starts[p]
    if order:
        wall["exit"] = last - ends[order[-1]]
        order = ["start"] + order + ["exit"]
    return {"wall": wall, "cpu": cpu, "order": order, "threads": threads, "flat": flat, "incl": incl,
            "total": total, "by_phase": by_phase, "within": within, "span": (last - first) if first is not None else 0.0}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in PHASES:
        sys.exit(__doc__)
    kind, paths = sys.argv[1], sys.argv[2:]
    program = "olvexmerge" if kind == "merge" else "olvexdiff"
    runs = [analyse(kind, p, program) for p in paths]
    order = max(runs, key=lambda r: len(r["order"]))["order"]
    span = statistics.median(r["span"] for r in runs)
    print("%d run(s); first to last sample of the process: median %.3f s" % (len(runs), span))
    print("\n%-18s %9s %7s %12s" % ("phase (main)", "wall ms", "wall %", "main CPU %"))
    for p in order:
        w = statistics.median(r["wall"].get(p, 0.0) for r in runs)
        c = statistics.median(100.0 * r["cpu"].get(p, 0) / max(1, r["threads"]["main thread"]) for r in runs)
        print("%-18s %9.1f %6.1f%% %11.1f%%" % (p, 1000 * w, 100 * w / span if span else 0, c))
    c = statistics.median(100.0 * r["cpu"].get("(no phase: start, exit, other)", 0) / max(1, r["threads"]["main thread"])
                          for r in runs)
    print("%-18s %9s %7s %11.1f%%" % ("(outside phases)", "", "", c))
    threads = sum((r["threads"] for r in runs), collections.Counter())
    print("\nCPU by thread, ms a run (samples / rate / runs):")
    for t, n in threads.most_common():
        print("  %-40s %9.1f" % (t, 1000.0 * n / FREQ / len(runs)))
    print("\nhottest functions of each phase (self samples of the main thread, %% of the phase):")
    for p in order:
        counts = sum((r["by_phase"].get(p, collections.Counter()) for r in runs), collections.Counter())
        n = sum(counts.values())
        if n < 20:
            continue
        print("  %s:" % p)
        for sym, k in counts.most_common(6):
            print("    %5.1f%%  %s" % (100.0 * k / n, sym))
        inner = sum((r["within"].get(p, collections.Counter()) for r in runs), collections.Counter())
        if inner:
            print("   inclusive, below the phase's own function:")
            for sym, k in inner.most_common(8):
                print("    %5.1f%%  %s" % (100.0 * k / n, sym))
    for title, key in (("self (flat) profile of %s, all its threads" % program, "flat"),
                       ("inclusive (children) profile of %s" % program, "incl")):
        counts = sum((r[key] for r in runs), collections.Counter())
        total = sum(r["total"] for r in runs)
        print("\n%s:" % title)
        for sym, n in counts.most_common(25):
            print("  %6.2f%%  %s" % (100.0 * n / total, sym))


if __name__ == "__main__":
    main()
