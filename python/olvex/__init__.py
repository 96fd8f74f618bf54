"""olvex: the three-way merge and the diff of pipeline notebooks, in memory.

    import json, olvex

    result = olvex.merge(base, current, incoming, "pipelines/train.ipynb")
    if result.has_conflicts:
        for conflict in result.conflicts:
            print(conflict.kind, conflict.name, conflict.side)
    json.dump(result.merged, open("merged.ipynb", "w"))

    changes = olvex.diff(previous, current)   # every cell and parameter with its "diff_status"

merge() and diff() take and give Python objects (dicts and lists); merge_text() and
diff_text() take notebook texts and give the text the merge driver writes. loads() and
dumps() read and write that text form. Every error is an olvex.Error; olvex.TypeError,
olvex.KeyError, olvex.AssertionError and olvex.SystemError are not exported by
``from olvex import *``, so that they never hide Python's own classes of those names.
"""
from ._errors import (AssertionError, EncodingError, Error, KeyError, LayoutError, ParseError,
                      SystemError, TypeError)
from ._results import CellRef, Conflict, MergeResult
from ._api import diff, diff_text, dumps, loads, merge, merge_text
from ._olvex import __version__

__all__ = ["merge", "merge_text", "diff", "diff_text", "loads", "dumps",
           "MergeResult", "Conflict", "CellRef",
           "Error", "ParseError", "EncodingError", "LayoutError", "__version__"]
