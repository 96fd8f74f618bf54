/*
 * Typed access to one cell held as a shared JSON object. The cell's own members are read straight
 * from that object, while canvas members are reached through its metadata on every call and
 * checked by the canvas_members helpers. Nothing is cached, so a change made through another
 * handle to the same node shows at the next call.
 */
#include "olvex/cell.hpp"

#include "canvas_members.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace members = canvas_members;

Cell::Cell(Value cell) : _data(std::move(cell)) {
    if (!_data.is_object()) {
        throw TypeError("cell", std::string("must be a JSON object, not ") + json::kind_name(_data.kind()));
    }
}

json::Object& Cell::canvas() const {
    // Either at() throws KeyError when its member is absent, and as_object() throws TypeError when
    // it is no object.
    const Value& metadata = _data.as_object().at("metadata");
    return metadata.as_object("metadata").at("canvas").as_object("canvas");
}

std::optional<std::string> Cell::name() const { return members::text(canvas(), "name"); }

void Cell::set_name(std::string name) { canvas().set("name", Value(std::move(name))); }

Value Cell::source() const {
    const Value* v = members::present(_data.as_object(), "source");
    if (v == nullptr) return Value::array();
    if (v->is_array()) return *v;
    if (!v->is_string()) {
        throw TypeError("source", std::string("must be an array or a text, not ") + json::kind_name(v->kind()));
    }
    // One text: its lines, each keeping its line feed.
    Value lines = Value::array();
    const std::string_view text = v->as_string_view();
    std::size_t start = 0;
    // "a\nb" gives "a\n" and "b"; a closing line feed adds no empty line, and an empty text gives
    // an empty array. The array is new, so edits to it reach the cell only through set_source().
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.as_array().emplace_back(std::string_view(text).substr(start, end - start));
        start = end;
    }
    return lines;
}

void Cell::set_source(Value lines) { _data.as_object().set("source", members::checked_array(std::move(lines), "source")); }

Value Cell::parents() const { return members::list(canvas(), "parents"); }

void Cell::set_parents(Value entries) { canvas().set("parents", members::checked_array(std::move(entries), "parents")); }

Value Cell::comments() const { return members::list(canvas(), "comments"); }

void Cell::add_comment(Value comment) { members::add_comment(canvas(), std::move(comment)); }

std::optional<std::string> Cell::weft_id() const { return members::text(canvas(), "id"); }

void Cell::set_weft_id(std::string id) { canvas().set("id", Value(std::move(id))); }

void Cell::set_cell_id(std::string id) { _data.as_object().set("id", Value(std::move(id))); }

OLVEX_END_NAMESPACE
