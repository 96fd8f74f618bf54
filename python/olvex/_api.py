"""The merge, the diff and the JSON text form, over Python objects and over JSON texts."""
import builtins
from collections.abc import Callable, Iterable, Mapping
from typing import Any, Literal, Optional, Union

from . import _olvex
from ._errors import TypeError as _TypeError
from ._results import CellRef, Conflict, MergeResult, Side

__all__ = ["merge", "merge_text", "diff", "diff_text", "loads", "dumps"]

Document = dict[str, Any]
Text = Union[str, bytes, bytearray, memoryview]
Decisions = Union[Mapping[str, Side], Iterable[tuple[str, Side]]]
SourceMerger = Literal["git", "in_process"]

_SIDES = ("current", "incoming")


def merge(base: Optional[Document], current: Document, incoming: Document, file_path: str, *,
          take: Optional[Side] = None, cells: Decisions = (), parameters: Decisions = (),
          workers: int = 0, source_merger: SourceMerger = "git", check_layout: bool = False,
          new_id: Optional[Callable[[], str]] = None) -> MergeResult[Document]:
    """Merges three versions of a notebook, given as Python objects (dicts and lists, as
    json.load gives them), and returns the merged document with what the merge did.

    base, current and incoming are the common ancestor (None: an ancestor without cells or
    parameters), the current branch's version and the incoming branch's. They are not
    changed. file_path names the notebook in the conflict regions of merged sources
    ("<file_path>-current", "<file_path>-incoming") and, when not empty, in front of error
    messages.

    Conflicts are marked in the merged notebook ("<<< " and ">>> " in front of names, git's
    conflict regions in sources) unless the policy decides them: `cells` and `parameters`
    map a cell name (or canvas id) or a parameter name to the side whose version it takes,
    and `take` decides every other conflict for one side ("current" or "incoming").

    workers: source merges run at once (0 chooses, 1 runs them one after another).
    source_merger: "git" (git merge-file) or "in_process".
    check_layout: refuse a version that is not a pipeline notebook with olvex.LayoutError
    (naming the version and why) before any merge work, so that a caller can fall back to
    another merge; without it such a version fails with the error of the step that meets it.
    new_id: makes the canvas ids of split-off cells (random version-4 UUIDs by default).

    Integers of any size, NaN and Infinity pass through exactly; the Python objects must be
    what JSON holds (dict with str keys, list, tuple, str, int, float, bool, None), or
    olvex.TypeError names where they are not."""
    return _merge(base, current, incoming, file_path, False, take, cells, parameters, workers,
                  source_merger, check_layout, new_id)


def merge_text(base: Text, current: Text, incoming: Text, file_path: str, *,
               take: Optional[Side] = None, cells: Decisions = (), parameters: Decisions = (),
               workers: int = 0, source_merger: SourceMerger = "git", check_layout: bool = False,
               new_id: Optional[Callable[[], str]] = None) -> MergeResult[str]:
    """merge() over JSON texts: each version is the text of a notebook file (str, or its
    UTF-8 bytes), and the result's `merged` is the merged notebook in the text form that
    the merge driver writes (one line, ASCII only). An empty or blank base text is an
    ancestor without cells or parameters."""
    return _merge(base, current, incoming, file_path, True, take, cells, parameters, workers,
                  source_merger, check_layout, new_id)


def diff(prev: Document, current: Document) -> Document:
    """Compares two notebook documents and returns a new one that lists every code cell
    and every pipeline parameter of either, each with its "diff_status" ("added",
    "removed", "modified", "unchanged") and what a view needs to show the change:
    {"cells": [...], "metadata": {"canvas": {"parameter": [...]}}}. The arguments are not
    changed."""
    return _olvex.diff(prev, current, False)


def diff_text(prev: Text, current: Text) -> str:
    """diff() over JSON texts: two notebook texts in, the diff's JSON text out."""
    return _olvex.diff(prev, current, True)


def loads(text: Text) -> Any:
    """Reads one JSON document the way the merge reads notebook files: strict UTF-8,
    members in order, integers exact, NaN, Infinity and -Infinity accepted."""
    return _olvex.loads(text)


def dumps(value: Any) -> str:
    """The text form that the merge driver writes: one line, ASCII only (other characters
    as \\u escapes), ", " and ": " separators, members in order, integers with all their
    digits, NaN/Infinity as such."""
    return _olvex.dumps(value)


def _merge(base: Any, current: Any, incoming: Any, file_path: Any, text: bool, take: Any, cells: Any,
           parameters: Any, workers: Any, source_merger: Any, check_layout: Any, new_id: Any) -> MergeResult:
    """Both merges, their arguments checked."""
    raw = _olvex.merge(base, current, incoming, _text(file_path, "file_path"), text,
                       *_policy(take, cells, parameters), _workers(workers),
                       _source_merger(source_merger), bool(check_layout), _new_id(new_id))
    return MergeResult(
        merged=raw["merged"],
        conflicts=tuple(Conflict(**c) for c in raw["conflicts"]),
        taken=tuple(CellRef(*c) for c in raw["taken"]),
        removed=tuple(CellRef(*c) for c in raw["removed"]),
        merged_sources=tuple(CellRef(*c) for c in raw["merged_sources"]),
        split_off=tuple(CellRef(*c) for c in raw["split_off"]),
        parameters_taken=tuple(raw["parameters_taken"]),
        parameters_removed=tuple(raw["parameters_removed"]),
    )


def _text(value: Any, argument: str) -> str:
    if not isinstance(value, str):
        raise _TypeError(f"'{argument}' must be a str, not {type(value).__name__}", argument)
    return value


def _side(value: Any, argument: str) -> Side:
    if not isinstance(value, str) or value not in _SIDES:
        raise _TypeError(f"'{argument}' must be 'current' or 'incoming', not {value!r}", argument)
    return value


def _decisions(decisions: Any, argument: str) -> list[tuple[str, Side]]:
    if isinstance(decisions, (str, bytes)):
        raise _TypeError(f"'{argument}' must map names to sides, not {type(decisions).__name__}", argument)
    pairs = decisions.items() if isinstance(decisions, Mapping) else decisions
    try:
        listed = [tuple(pair) for pair in pairs]
    except builtins.TypeError:
        raise _TypeError(f"'{argument}' must map names to sides, not {type(decisions).__name__}",
                         argument) from None
    for pair in listed:
        if len(pair) != 2:
            raise _TypeError(f"'{argument}' must hold (name, side) pairs, not {pair!r}", argument)
        _text(pair[0], argument)
        _side(pair[1], argument)
    return listed


def _policy(take: Any, cells: Any, parameters: Any) -> tuple[str, list, list]:
    others = "mark" if take is None else _side(take, "take")
    return others, _decisions(cells, "cells"), _decisions(parameters, "parameters")


def _workers(workers: Any) -> int:
    if not isinstance(workers, int) or isinstance(workers, bool) or not 0 <= workers <= 0xFFFFFFFF:
        raise _TypeError(f"'workers' must be a whole number from 0, not {workers!r}", "workers")
    return workers


def _source_merger(source_merger: Any) -> str:
    if not isinstance(source_merger, str) or source_merger not in ("git", "in_process"):
        raise _TypeError(f"'source_merger' must be 'git' or 'in_process', not {source_merger!r}",
                         "source_merger")
    return source_merger


def _new_id(new_id: Any) -> Any:
    if new_id is not None and not callable(new_id):
        raise _TypeError(f"'new_id' must be callable, not {type(new_id).__name__}", "new_id")
    return new_id

