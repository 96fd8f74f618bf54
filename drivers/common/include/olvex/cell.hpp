// Cell: the read/write view of one notebook cell object, shared by the merge and the diff.
// The view keeps the cell object itself (a json::Value handle, never a copy), so every write
// through it lands in the document that holds the object.
//
// Where the members live:
//   source   top-level "source"                 absent or null: a new empty array, not stored;
//                                               a text: split after each line feed (not stored)
//   name     "metadata" -> "canvas" -> "name"   absent or null: no name
//   parents  "metadata" -> "canvas" -> "parents"   absent or null: a new empty array, not stored
//   comments "metadata" -> "canvas" -> "comments"  absent or null: a new empty array
//   weft_id  "metadata" -> "canvas" -> "id"     absent or null: none
//   cell_id  top-level "id"                     set only
// A member of another kind is a TypeError naming it; a cell without "metadata", or whose
// metadata has no "canvas", is a KeyError naming the missing key when a canvas member is used.
#pragma once

#include <optional>
#include <string>

#include "olvex/export.h"
#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

/// The view of one notebook cell object: reads and writes its members where the table at the
/// top of this header says they live, always in the object itself.
class OLVEX_API Cell {
public:
    /// `cell` must be a JSON object (TypeError naming "cell" otherwise).
    explicit Cell(json::Value cell);

    /// The cell object itself.
    const json::Value& data() const noexcept { return _data; }

    /// The canvas name; none when absent or null.
    std::optional<std::string> name() const;
    /// Stores `name` as the canvas name.
    void set_name(std::string name);

    /// The source lines: the stored array itself, or a new array.
    json::Value source() const;
    /// Stores `lines` (an array) as the cell's "source".
    void set_source(json::Value lines);

    /// The stored parent entries themselves (not copies), or a new empty array.
    json::Value parents() const;
    /// Stores `entries` (an array of parent entries) as the canvas parents.
    void set_parents(json::Value entries);

    /// The stored comments themselves, or a new empty array.
    json::Value comments() const;
    /// Appends `comment` to the stored comments, creating the array when there is none.
    void add_comment(json::Value comment);

    /// The canvas id, which identifies the cell across versions; none when absent or null.
    std::optional<std::string> weft_id() const;
    /// Stores `id` as the canvas id.
    void set_weft_id(std::string id);

    /// Stores `id` as the notebook format's own cell id (top-level "id").
    void set_cell_id(std::string id);

protected:
    /// The canvas object; KeyError naming "metadata" or "canvas" when absent.
    json::Object& canvas() const;

    json::Value _data;  ///< the cell object
};

OLVEX_END_NAMESPACE
