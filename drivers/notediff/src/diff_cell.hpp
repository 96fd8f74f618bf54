// DiffCell: the cell view that the diff works with. It records the outcome of the comparison
// inside the cell object's own "metadata" -> "canvas": "diff_status", "prev_source",
// "removed_parents" and "added_parents". Values are stored and returned as they are, never
// copied; a member holding null reads as null.
#pragma once

#include <string_view>

#include "olvex/cell.hpp"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

/// Data structure to represent a cell that undergoes diff process.
class DiffCell : public Cell {
public:
    static constexpr std::string_view UNCHANGED = "unchanged";
    static constexpr std::string_view ADDED = "added";
    static constexpr std::string_view REMOVED = "removed";
    static constexpr std::string_view MODIFIED = "modified";

    /// `cell` must be a JSON object (TypeError naming "cell"). Writes "diff_status":
    /// "unchanged" into its canvas, replacing what was there (KeyError without a canvas).
    explicit DiffCell(json::Value cell);

    /// The diff cell status
    json::Value status() const;
    /// `value` must be a text (TypeError naming "value") equal to one of the four statuses
    /// (AssertionError otherwise); nothing is stored on failure.
    void set_status(json::Value value);

    /// Previous source code
    json::Value prev_source() const;
    /// `value` must be an array (TypeError naming "value").
    void set_prev_source(json::Value value);

    /// Previous parent ids
    json::Value removed_parents() const;
    /// `value` must be an array (TypeError naming "value").
    void set_removed_parents(json::Value value);

    /// Previous parent ids
    json::Value added_parents() const;
    /// `value` must be an array (TypeError naming "value").
    void set_added_parents(json::Value value);
};

OLVEX_END_NAMESPACE
