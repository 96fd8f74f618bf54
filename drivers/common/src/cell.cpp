/*
 * Reads and changes a notebook cell through a shared handle to its JSON object. The constructor
 * checks only that the value is an object; the metadata and canvas levels are looked up again
 * whenever a canvas member is used, and a missing one throws KeyError there. Getters treat a null
 * member as absent, and setters write into the shared object, so a change shows through other
 * handles to it.
 */
#include "olvex/cell.hpp"

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

// A member that holds null reads as absent.
const Value* present(const json::Object& o, std::string_view key) {
    const Value* v = o.find(key);
    return v == nullptr || v->is_null() ? nullptr : v;
}

// A list member: the stored array itself, a new empty one when absent, TypeError otherwise.
Value list_member(const json::Object& o, const char* key) {
    const Value* v = present(o, key);
    if (v == nullptr) return Value::array();
    if (!v->is_array()) throw TypeError(key, std::string("must be an array, not ") + json::kind_name(v->kind()));
    return *v;
}

Value checked_array(Value v, const char* what) {
    if (!v.is_array()) throw TypeError(what, std::string("must be an array, not ") + json::kind_name(v.kind()));
    return v;
}

}  // namespace

Cell::Cell(Value cell) : _data(std::move(cell)) {
    if (!_data.is_object()) {
        throw TypeError("cell", std::string("must be a JSON object, not ") + json::kind_name(_data.kind()));
    }
}

json::Object& Cell::canvas() const {
    const Value& metadata = _data.as_object().at("metadata");
    return metadata.as_object("metadata").at("canvas").as_object("canvas");
}

std::optional<std::string> Cell::name() const {
    const Value* v = present(canvas(), "name");
    if (v == nullptr) return std::nullopt;
    return std::string(v->as_string_view("name"));
}

void Cell::set_name(std::string name) { canvas().set("name", Value(std::move(name))); }

Value Cell::source() const {
    const Value* v = present(_data.as_object(), "source");
    if (v == nullptr) return Value::array();
    if (v->is_array()) return *v;
    if (!v->is_string()) {
        throw TypeError("source", std::string("must be an array or a text, not ") + json::kind_name(v->kind()));
    }
    // One text: its lines, each keeping its line feed.
    Value lines = Value::array();
    const std::string_view text = v->as_string_view();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // Without the npos case, nl + 1 would wrap to 0 and the loop would never end. For "a\nbc"
        // the ends are 2 and 4, giving "a\n" and "bc"; a final line feed adds no empty line.
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.as_array().emplace_back(std::string_view(text).substr(start, end - start));
        start = end;
    }
    return lines;
}

void Cell::set_source(Value lines) { _data.as_object().set("source", checked_array(std::move(lines), "source")); }

Value Cell::parents() const { return list_member(canvas(), "parents"); }

void Cell::set_parents(Value entries) { canvas().set("parents", checked_array(std::move(entries), "parents")); }

Value Cell::comments() const { return list_member(canvas(), "comments"); }

void Cell::add_comment(Value comment) {
    json::Object& c = canvas();
    const Value* v = present(c, "comments");
    if (v == nullptr) {
        c.set("comments", Value::array({std::move(comment)}));
        return;
    }
    // Appends to the stored array itself, so handles to it taken earlier from comments() see the
    // new entry.
    v->as_array("comments").push_back(std::move(comment));
}

std::optional<std::string> Cell::weft_id() const {
    const Value* v = present(canvas(), "id");
    if (v == nullptr) return std::nullopt;
    return std::string(v->as_string_view("id"));
}

// This id lies in the canvas object; set_cell_id() writes the one at the cell's top level.
void Cell::set_weft_id(std::string id) { canvas().set("id", Value(std::move(id))); }

void Cell::set_cell_id(std::string id) { _data.as_object().set("id", Value(std::move(id))); }

OLVEX_END_NAMESPACE
