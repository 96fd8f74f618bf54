#!/usr/bin/env python3
"""Prints the instructions that one merge or diff spent in each step and in its hot functions,
from a callgrind output file (bench/profile.sh with OLVEX_PROFILE_TOOL=callgrind writes it).

    callgrind_summary.py CALLGRIND_OUT

Instruction counts are inclusive (a function with everything it calls) and cover the program's
own threads, not its git children. They do not depend on what else the machine is doing, so
they compare two builds where wall times on a shared machine cannot.
"""
import re
import subprocess
import sys

# Steps of the merge and of the diff, then the functions that the profile found hot.
FUNCTIONS = [
    "json::read_file", "build_cell_map", "merge_removed_cells", "rebuild_comp_names", "merge_added_cells",
    "merge_kept_cells", "_cell_changed", "CellDifference::between", "merge_both_changed", "source_texts",
    "SourceMerges::work", "clean_up_parents", "merge_parameters", "assemble_merged", "replace_file",
    "MergeState::~MergeState", "diff_dicts", "diff_cells", "json::write_fd",
    "Parser::scan_plain", "Parser::read_key", "Access::object", "Writer<.*>::string", "Writer<.*>::escape",
    "json::operator==", "Object::position", "TextNode::str", "TextNode::drop_copy", "destroy_tree",
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", sys.argv[1]],
                         capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", out).group(1).replace(",", ""))
    found = {}
    line_rx = re.compile(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+\S+?:(.*)$")
    patterns = [(f, re.compile(r"(?:^|::)" + f + r"(?:\[abi:cxx11\])?(?:\(| const|$)")) for f in FUNCTIONS]
    for line in out.splitlines():
        m = line_rx.match(line)
        if not m:
            continue
        count, name = int(m.group(1).replace(",", "")), re.sub(r"\s*\[/.*\]$", "", m.group(2))
        name = name.replace("(anonymous namespace)", "anon")
        for f, rx in patterns:
            if rx.search(name):
                found[f] = max(found.get(f, 0), count)
    print("%s: %.1f M instructions in all" % (sys.argv[1], total / 1e6))
    for f in FUNCTIONS:
        if f in found:
            print("  %-28s %9.1f M %6.1f%%" % (f.replace("<.*>", ""), found[f] / 1e6, 100.0 * found[f] / total))


if __name__ == "__main__":
    main()
