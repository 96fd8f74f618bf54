#include "merge_cell.hpp"

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

MergeCell::MergeCell(json::Value cell, std::string_view file_type) : Cell(std::move(cell)) {
    if (file_type == BASE) {
        _version = Version::Base;
    } else if (file_type == CURRENT) {
        _version = Version::Current;
    } else if (file_type == INCOMING) {
        _version = Version::Incoming;
    } else {
        throw AssertionError();
    }
}

namespace {

// As Cell reads its canvas members: a member that holds null reads as absent.
const json::Value* present(const json::Object& o, std::string_view key) {
    const json::Value* v = o.find(key);
    return v == nullptr || v->is_null() ? nullptr : v;
}

// A list member: the stored array itself, a new empty one when absent, TypeError otherwise.
json::Value list_member(const json::Object& o, const char* key) {
    const json::Value* v = present(o, key);
    if (v == nullptr) return json::Value::array();
    if (!v->is_array()) throw TypeError(key, std::string("must be an array, not ") + json::kind_name(v->kind()));
    return *v;
}

std::optional<std::string> text_member(const json::Object& o, const char* key) {
    const json::Value* v = present(o, key);
    if (v == nullptr) return std::nullopt;
    return std::string(v->as_string_view(key));
}

}  // namespace

std::optional<std::string> MergeCell::name() const { return text_member(canvas(), "name"); }

void MergeCell::set_name(std::string name) { canvas().set("name", json::Value(std::move(name))); }

json::Value MergeCell::parents() const { return list_member(canvas(), "parents"); }

void MergeCell::set_parents(json::Value entries) {
    json::Object& c = canvas();
    if (!entries.is_array()) {
        throw TypeError("parents", std::string("must be an array, not ") + json::kind_name(entries.kind()));
    }
    c.set("parents", std::move(entries));
}

json::Value MergeCell::comments() const { return list_member(canvas(), "comments"); }

void MergeCell::add_comment(json::Value comment) {
    json::Object& c = canvas();
    const json::Value* v = present(c, "comments");
    if (v == nullptr) {
        c.set("comments", json::Value::array({std::move(comment)}));
        return;
    }
    v->as_array("comments").push_back(std::move(comment));
}

std::optional<std::string> MergeCell::weft_id() const { return text_member(canvas(), "id"); }

void MergeCell::set_weft_id(std::string id) { canvas().set("id", json::Value(std::move(id))); }

json::Object& MergeCell::canvas() const {
    if (!_canvas.is_object()) {
        // The lookups and errors of Cell::canvas.
        const json::Value& metadata = _data.as_object().at("metadata");
        const json::Value& canvas = metadata.as_object("metadata").at("canvas");
        canvas.as_object("canvas");
        _canvas = canvas;
    }
    return _canvas.as_object();
}

std::string_view MergeCell::file_type() const noexcept {
    switch (_version) {
        case Version::Current: return CURRENT;
        case Version::Incoming: return INCOMING;
        case Version::Base: break;
    }
    return BASE;
}

void MergeCell::add_conflict_mark() {
    const auto name = this->name();
    if (!name || name->empty()) return;
    std::string_view mark;
    if (file_type() == CURRENT) {
        mark = kCurrentMark;
    } else if (file_type() == INCOMING) {
        mark = kIncomingMark;
    } else {
        return;
    }
    if (std::string_view(*name).substr(0, mark.size()) == mark) return;
    set_name(std::string(mark) + *name);
}

OLVEX_END_NAMESPACE
