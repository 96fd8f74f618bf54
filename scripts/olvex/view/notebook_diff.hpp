// NotebookDiff: what changed between two notebook documents, cell by cell, for the views.
//
// Code cells with a canvas id take their status (added, removed, modified: the source changed,
// unchanged) and their added and removed parents from the diff engine, diff_dicts, run on
// copies of the documents. What the engine's result leaves out comes from the two documents
// through the cell view: renames, comments, header colour, outputs, other metadata, and the
// cells that are not code cells (matched by canvas id, else by the notebook's own cell id,
// else by their order among the cells without either), whose status the views work out the
// same way (the source decides between modified and unchanged).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "notebook.hpp"

namespace olvex::view {

enum class Status { Unchanged, Added, Removed, Modified };

/// "unchanged", "added", "removed", "modified".
const char* status_name(Status status) noexcept;

struct CellChange {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    Status status = Status::Unchanged;
    std::size_t prev = kNone;     // index into NotebookDiff::prev.cells
    std::size_t current = kNone;  // index into NotebookDiff::current.cells
    bool renamed = false;
    bool recoloured = false;
    bool outputs_changed = false;
    std::vector<ParentLink> added_parents, removed_parents;
    std::vector<std::string> added_comments, removed_comments;
    std::vector<std::string> metadata_changed;  // other metadata keys that differ ("tags", "canvas.x")

    /// Whether anything besides the source changed.
    bool touched() const {
        return renamed || recoloured || outputs_changed || !added_parents.empty() || !removed_parents.empty() ||
               !added_comments.empty() || !removed_comments.empty() || !metadata_changed.empty();
    }
    bool changed() const { return status != Status::Unchanged || touched(); }
};

struct ParameterChange {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    Status status = Status::Unchanged;  // the engine's: the value decides modified
    std::size_t prev = kNone, current = kNone;
    bool type_changed = false;

    bool changed() const { return status != Status::Unchanged || type_changed; }
};

struct NotebookDiff {
    Notebook prev, current;
    /// Every cell of either version, in reading order: the current version's order, each
    /// removed cell after the cell that came before it in the previous version.
    std::vector<CellChange> cells;
    /// The previous version's parameters in order, then those only the current one has.
    std::vector<ParameterChange> parameters;
    /// What a reader should know about the comparison (cell ids used twice, say).
    std::vector<std::string> notes;

    const CellInfo& shown(const CellChange& c) const {
        return c.current != CellChange::kNone ? current.cells[c.current] : prev.cells[c.prev];
    }
    const CellInfo* prev_of(const CellChange& c) const {
        return c.prev != CellChange::kNone ? &prev.cells[c.prev] : nullptr;
    }
    const CellInfo* current_of(const CellChange& c) const {
        return c.current != CellChange::kNone ? &current.cells[c.current] : nullptr;
    }
    const Parameter& shown(const ParameterChange& p) const {
        return p.current != ParameterChange::kNone ? current.parameters[p.current] : prev.parameters[p.prev];
    }
};

/// Compares `prev` with `current` (neither is changed). Throws olvex::TypeError or KeyError
/// when either is not a notebook document.
NotebookDiff diff_notebooks(const json::Value& prev, const json::Value& current);

/// The view of one notebook alone: every cell and parameter unchanged.
NotebookDiff single_notebook(const json::Value& document);

}  // namespace olvex::view
