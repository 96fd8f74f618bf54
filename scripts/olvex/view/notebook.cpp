/*
 * Flattens a notebook's JSON into plain structs for display. read_notebook checks the outer shape,
 * has read_cell turn each entry of "cells" into a CellInfo, and indexes those with an id. A second
 * pass over the finished list resolves parent links through that index, and the parameters come
 * last. Null members count as absent throughout, while the original JSON stays in the data fields,
 * where that difference can still be seen.
 */
#include "notebook.hpp"

#include "olvex/cell.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::view {

namespace {

// Folds null into absent, so callers need a single null pointer test for both.
const json::Value* member(const json::Object& o, std::string_view key) {
    const json::Value* v = o.find(key);
    return v == nullptr || v->is_null() ? nullptr : v;
}

const json::Object* object_member(const json::Object& o, const char* key) {
    const json::Value* v = member(o, key);
    return v == nullptr ? nullptr : &v->as_object(key);
}

// "stream, image/png": what each output is, its data's first kind for data outputs.
std::string outputs_summary(const json::Object& cell) {
    const json::Value* outputs = member(cell, "outputs");
    if (outputs == nullptr) return {};
    const json::Array& items = outputs->as_array("outputs");
    if (items.empty()) return {};
    std::string kinds;
    for (const json::Value& item : items) {
        // A stream followed by a picture gives "2 outputs (stream, image/png)". The data's first
        // key wins over output_type, and an entry with neither is listed as "output".
        std::string kind = "output";
        if (item.is_object()) {
            const json::Object& o = item.as_object();
            if (const json::Value* t = member(o, "output_type"); t != nullptr && t->is_string()) kind = std::string(t->as_string_view());
            if (const json::Value* d = member(o, "data"); d != nullptr && d->is_object() && !d->as_object().empty()) {
                kind = d->as_object().begin()->key;
            }
        }
        if (!kinds.empty()) kinds += ", ";
        kinds += kind;
    }
    return std::to_string(items.size()) + (items.size() == 1 ? " output (" : " outputs (") + kinds + ")";
}

bool has_marker_line(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // The last line may lack a line feed; ending it at the text's size lets it be tested like
        // the others.
        if (nl == std::string_view::npos) nl = text.size();
        if (front::is_marker_line(text.substr(start, nl - start))) return true;
        start = nl + 1;
    }
    return false;
}

// Fills what a plain notebook has first (type, source, outputs), then the canvas members. A cell
// without canvas metadata returns halfway, with no id, name, comments or parents.
CellInfo read_cell(const json::Value& value, std::size_t position) {
    if (!value.is_object()) {
        throw TypeError("cells", std::string("must hold cell objects, not ") + json::kind_name(value.kind()));
    }
    const json::Object& o = value.as_object();
    CellInfo info;
    info.position = position;
    info.data = value;
    if (const json::Value* t = member(o, "cell_type")) info.type = display_text(*t);
    const Cell cell(value);
    info.source_lines = cell.source();
    info.source = joined(info.source_lines);
    info.outputs = outputs_summary(o);
    info.source_conflict = has_marker_line(info.source);

    const json::Object* metadata = object_member(o, "metadata");
    const json::Object* canvas = metadata != nullptr ? object_member(*metadata, "canvas") : nullptr;
    if (canvas == nullptr) return info;
    if (const json::Value* id = member(*canvas, "id")) {
        info.has_id = true;
        // The text "7" has the key "\"7\"" and the number 7 has the key "7", though both are shown
        // as 7. Lookups must go through the key, or the two would be taken for one cell.
        info.key = json::to_text(*id);
        info.id = display_text(*id);
    }
    info.name = cell.name();
    if (const json::Value* c = member(*canvas, "headerColor")) info.colour = display_text(*c);
    // Held in a local because the loop walks a reference into it; a temporary inside the loop's
    // range expression could be gone before the first step.
    const json::Value comments = cell.comments();
    for (const json::Value& c : comments.as_array()) info.comments.push_back(display_text(c));
    const json::Value parents = cell.parents();
    for (const json::Value& p : parents.as_array()) {
        ParentLink link;
        const json::Value* id = p.is_object() ? member(p.as_object(), "id") : nullptr;
        if (id == nullptr) continue;  // an entry without an id links to nothing
        link.key = json::to_text(*id);
        link.id = display_text(*id);
        if (const json::Value* n = member(p.as_object(), "name")) link.name = display_text(*n);
        info.parents.push_back(std::move(link));
    }
    return info;
}

}  // namespace

std::string display_text(const json::Value& value) {
    if (value.is_string()) return std::string(value.as_string_view());
    return json::to_text(value);
}

std::string joined(const json::Value& lines) {
    // Nothing is put between the lines, since they bring their own line feeds: "a\n" and "b" give
    // "a\nb".
    std::string text;
    for (const json::Value& line : lines.as_array("source")) text += line.as_string_view("source");
    return text;
}

// The pointer leads into cells, so it holds until that vector is changed or the notebook goes
// away. Where several cells share an id, the last one is found.
const CellInfo* Notebook::find(const std::string& key) const {
    const auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : &cells[it->second];
}

std::size_t Notebook::code_cells() const {
    std::size_t n = 0;
    for (const CellInfo& c : cells) n += c.is_code();
    return n;
}

Notebook read_notebook(const json::Value& document) {
    if (!document.is_object()) {
        throw TypeError("notebook", std::string("must be a JSON object, not ") + json::kind_name(document.kind()));
    }
    const json::Object& doc = document.as_object();
    Notebook nb;
    if (const json::Value* cells = member(doc, "cells")) {
        const json::Array& items = cells->as_array("cells");
        nb.cells.reserve(items.size());
        for (const json::Value& item : items) {
            nb.cells.push_back(read_cell(item, nb.cells.size() + 1));
            // A later cell with the same id overwrites the earlier entry. The stored index is
            // 0-based, one less than the cell's position.
            if (nb.cells.back().has_id) nb.by_key[nb.cells.back().key] = nb.cells.size() - 1;
        }
    }
    // Parent names come from the cells they name, so that links written without a name (as
    // the merge leaves them) and links whose parent was renamed show the parent's name.
    for (CellInfo& cell : nb.cells) {
        // This has to wait until the whole list is read, since a parent may stand after its child.
        for (ParentLink& link : cell.parents) {
            if (const CellInfo* parent = nb.find(link.key)) {
                link.resolved = true;
                // A parent without a name leaves the link the name written in its own entry, if
                // there is one.
                if (parent->name) link.name = parent->name;
            }
        }
    }
    const json::Object* metadata = object_member(doc, "metadata");
    const json::Object* canvas = metadata != nullptr ? object_member(*metadata, "canvas") : nullptr;
    const json::Value* parameters = canvas != nullptr ? member(*canvas, "parameters") : nullptr;
    if (parameters != nullptr) {
        for (const json::Value& p : parameters->as_array("parameters")) {
            if (!p.is_object()) {
                throw TypeError("parameters", std::string("must hold parameter objects, not ") + json::kind_name(p.kind()));
            }
            const json::Object& po = p.as_object();
            Parameter param;
            // The texts below are "" for an absent member as well as for an empty text; the kept
            // JSON tells the two apart.
            param.data = p;
            if (const json::Value* v = member(po, "name")) param.name = display_text(*v);
            if (const json::Value* v = member(po, "type")) param.type = display_text(*v);
            if (const json::Value* v = member(po, "value")) param.value = display_text(*v);
            nb.parameters.push_back(std::move(param));
        }
    }
    return nb;
}

}  // namespace olvex::view
