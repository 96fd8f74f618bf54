"""What a merge returns: the merged notebook and what the merge did to get it."""
from dataclasses import dataclass
from typing import Generic, Literal, TypeVar

__all__ = ["Conflict", "CellRef", "MergeResult"]

Side = Literal["current", "incoming"]
ConflictKind = Literal["source_region", "split_off", "name_clash", "removed_changed", "parameter",
                       "source_unmerged"]

Merged = TypeVar("Merged")


@dataclass(frozen=True)
class Conflict:
    """One conflict the merge met: marked in the merged notebook, or decided by the policy.

    kind      "source_region": both sides edited the same lines of a cell's source;
              "split_off": both changed a cell in ways that do not fit, so the incoming
              version follows it as a second cell; "name_clash": two cells would bear one
              name; "removed_changed": one side removed a cell the other changed;
              "parameter": a parameter both sides changed differently, or one removed and
              the other changed; "source_unmerged": both sides changed a cell's source
              and git refused to merge the texts (a NUL byte, a size near its limit), so
              the current source stays and nothing in the notebook marks it.
    cell_id        the canvas id of the cell concerned ("" for a parameter)
    name           the cell's or parameter's name without conflict marks (may be "")
    side           the side whose version carries the mark, or that the decision took
    decided        True when the policy decided it instead of marking it
    marked         True when the notebook shows it (a marked name, conflict regions); a
                   cell without a name cannot carry a mark, so its conflicts are listed here
                   only
    other_cell_id  "split_off": the split-off cell; "name_clash": the cell that bore the name
    other_name     "split_off": the incoming version's name without marks
    """

    kind: ConflictKind
    cell_id: str
    name: str
    side: Side
    decided: bool = False
    marked: bool = False
    other_cell_id: str = ""
    other_name: str = ""


@dataclass(frozen=True)
class CellRef:
    """A cell of the merged notebook: its canvas id and its name without conflict marks."""

    cell_id: str
    name: str


@dataclass(frozen=True)
class MergeResult(Generic[Merged]):
    """The merged notebook and what the merge did.

    merged            the merged document: a dict from merge(), its JSON text from
                      merge_text()
    conflicts           every conflict met, in the order met
    taken               cells taken from the incoming version outside any conflict (added
                        by the incoming branch, or changed by it alone)
    removed             cells left out because the incoming branch removed them
    merged_sources      cells whose source was merged three ways
    split_off           the cells split off as the incoming side of a conflict (new ids)
    parameters_taken    names of the parameters taken from the incoming version
    parameters_removed  names of the parameters left out because the incoming branch
                        removed them
    """

    merged: Merged
    conflicts: tuple[Conflict, ...] = ()
    taken: tuple[CellRef, ...] = ()
    removed: tuple[CellRef, ...] = ()
    merged_sources: tuple[CellRef, ...] = ()
    split_off: tuple[CellRef, ...] = ()
    parameters_taken: tuple[str, ...] = ()
    parameters_removed: tuple[str, ...] = ()

    @property
    def has_conflicts(self) -> bool:
        """Whether some conflict is left for a person to resolve: not decided by the policy,
        so marked in the notebook (or, for a cell without a name, listed only)."""
        return any(not c.decided for c in self.conflicts)


for _result in (Conflict, CellRef, MergeResult):
    _result.__module__ = "olvex"
del _result
