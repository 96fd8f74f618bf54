// The text views: a notebook as a person reads it (`olvex show`), and what changed between two
// versions, cell by cell (`olvex diff`).
#pragma once

#include <string>

#include "notebook.hpp"
#include "notebook_diff.hpp"
#include "style.hpp"

namespace olvex::view {

struct ShowOptions {
    /// The stable form that git line-diffs (textconv): no title, no cell numbers, no column
    /// alignment, so that one change changes only its own lines.
    bool plain = false;
    std::string title;  // the file's name, for the heading
};

std::string show_text(const Notebook& notebook, const Style& style, const ShowOptions& options);

struct DiffTextOptions {
    std::string prev_label, current_label;  // the "---" and "+++" lines; none when both are empty
    bool changed_only = false;              // leave unchanged cells and parameters out
    int context = 3;                        // lines of context around each source change
};

std::string diff_text(const NotebookDiff& diff, const Style& style, const DiffTextOptions& options);

/// The heading of a cell: `code cell "name" [id]`.
std::string cell_title(const CellInfo& cell);

/// A long id (a UUID, say) cut to its first eight characters.
std::string short_id(const std::string& id);

/// "conflict: current side" and the like, or "" for a name without marks.
std::string mark_note(front::NameMark mark);

}  // namespace olvex::view
