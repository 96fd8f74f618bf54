// Notebook: one notebook document read for display. Every cell in order with what a person
// looks at (type, canvas id, name, parents with their names resolved through the document's
// cells, comments, header colour, source text, an outputs summary), and the parameters.
// Cells and parameters read through the cell view; a plain notebook (cells without canvas
// metadata) reads too, its cells simply have no id, name or parents.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "olvex/conflict_check.hpp"
#include "olvex/json/value.hpp"

namespace olvex::view {

/// A parent entry: the parent's id and the name it has in the document (the named cell's
/// current name, else the entry's own "name"; none for a link to no cell of the document).
struct ParentLink {
    std::string key;  // the id as a lookup key (see CellInfo::key)
    std::string id;   // the id as shown
    std::optional<std::string> name;
    bool resolved = false;  // a cell of the document carries this id
};

struct CellInfo {
    std::size_t position = 0;  // 1-based place in "cells"
    std::string type;          // "code", "markdown", "raw", ...
    bool has_id = false;
    std::string key;  // the canvas id's JSON text ("\"a1\"", "7"): tells a text from a number
    std::string id;   // the canvas id as shown (a text as it is)
    std::optional<std::string> name;
    std::vector<ParentLink> parents;
    std::vector<std::string> comments;  // texts as they are, other values as JSON text
    std::optional<std::string> colour;
    json::Value source_lines;  // the source as the cell view gives it
    std::string source;        // the lines joined
    std::string outputs;       // a one-line summary; empty when the cell has no outputs
    bool source_conflict = false;  // the source holds a marker line of a conflicting region
    json::Value data;          // the cell object

    bool is_code() const { return type == "code"; }
    front::NameMark mark() const { return name ? front::name_mark(*name) : front::NameMark::None; }
};

struct Parameter {
    std::string name;
    std::string type;   // texts as they are, other values as JSON text, "" when absent
    std::string value;  // likewise
    json::Value data;
    front::NameMark mark() const { return front::name_mark(name); }
};

struct Notebook {
    std::vector<CellInfo> cells;
    std::vector<Parameter> parameters;
    /// Canvas id key -> index in `cells` of the last cell carrying it.
    std::unordered_map<std::string, std::size_t> by_key;

    const CellInfo* find(const std::string& key) const;
    std::size_t code_cells() const;
};

/// Reads `document`. Throws olvex::TypeError or KeyError when it is not a notebook document
/// (not an object, "cells" not an array of objects, members of the wrong kind).
Notebook read_notebook(const json::Value& document);

/// The display text of a JSON value: a text as it is, anything else as JSON text.
std::string display_text(const json::Value& value);

/// The text of a cell's lines joined.
std::string joined(const json::Value& lines);

}  // namespace olvex::view
