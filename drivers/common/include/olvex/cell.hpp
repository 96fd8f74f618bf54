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

class OLVEX_API Cell {
public:
    /// `cell` must be a JSON object (TypeError naming "cell" otherwise).
    explicit Cell(json::Value cell);

    /// The cell object itself.
    const json::Value& data() const noexcept { return _data; }

    std::optional<std::string> name() const;
    void set_name(std::string name);

    /// The source lines: the stored array itself, or a new array.
    json::Value source() const;
    /// Stores `lines` (an array) as the cell's "source".
    void set_source(json::Value lines);

    /// The stored parent entries themselves (not copies), or a new empty array.
    json::Value parents() const;
    void set_parents(json::Value entries);

    json::Value comments() const;
    /// Appends `comment` to the stored comments, creating the array when there is none.
    void add_comment(json::Value comment);

    std::optional<std::string> weft_id() const;
    void set_weft_id(std::string id);

    void set_cell_id(std::string id);

protected:
    /// The canvas object; KeyError naming "metadata" or "canvas" when absent.
    json::Object& canvas() const;

    json::Value _data;
};

OLVEX_END_NAMESPACE
