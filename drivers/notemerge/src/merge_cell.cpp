/*
 * Reads and writes a cell's canvas through an address looked up once. The constructor records only
 * the version; the first member needing the canvas goes through canvas(), which keeps the address
 * beside the version in one word, unless know_canvas gave it earlier. Renames and conflict marks
 * meet in set_name, which also raises a process-wide count.
 */
#include "merge_cell.hpp"

#include <atomic>

#include "canvas_members.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

MergeCell::MergeCell(json::Value cell, std::string_view file_type) : Cell(std::move(cell)) {
    // The address part of the word stays zero, which canvas() takes as not looked up yet.
    if (file_type == BASE) {
        _canvas_and_version = static_cast<std::uintptr_t>(Version::Base);
    } else if (file_type == CURRENT) {
        _canvas_and_version = static_cast<std::uintptr_t>(Version::Current);
    } else if (file_type == INCOMING) {
        _canvas_and_version = static_cast<std::uintptr_t>(Version::Incoming);
    } else {
        throw AssertionError();
    }
}

namespace members = canvas_members;

std::optional<std::string> MergeCell::name() const { return members::text(canvas(), "name"); }

namespace {
std::atomic<std::uint64_t> names_set_so_far{0};
}  // namespace

void MergeCell::set_name(std::string name) {
    // Relaxed order loses no increment, but it orders no other memory: seeing the new count does
    // not make the new name visible to another thread.
    names_set_so_far.fetch_add(1, std::memory_order_relaxed);
    canvas().set("name", json::Value(std::move(name)));
}

std::uint64_t MergeCell::names_set() noexcept { return names_set_so_far.load(std::memory_order_relaxed); }

json::Value MergeCell::parents() const { return members::list(canvas(), "parents"); }

void MergeCell::set_parents(json::Value entries) {
    canvas().set("parents", members::checked_array(std::move(entries), "parents"));
}

const json::Array* MergeCell::parent_items() const { return members::list_items(canvas(), "parents"); }

const json::Value* MergeCell::canvas_member(std::string_view key) const { return canvas().find(key); }

json::Value MergeCell::comments() const { return members::list(canvas(), "comments"); }

void MergeCell::add_comment(json::Value comment) { members::add_comment(canvas(), std::move(comment)); }

std::optional<std::string> MergeCell::weft_id() const { return members::text(canvas(), "id"); }

void MergeCell::set_weft_id(std::string id) { canvas().set("id", json::Value(std::move(id))); }

json::Object& MergeCell::canvas() const {
    if (json::Object* known = kept_canvas()) return *known;
    // The lookups and errors of Cell::canvas.
    const json::Value& metadata = _data.as_object().at("metadata");
    const json::Value& canvas = metadata.as_object("metadata").at("canvas");
    json::Object& found = canvas.as_object("canvas");
    // An object at 0x1000 in an incoming cell (version 2) is kept as 0x1002. This writes to a
    // const view, so a first lookup must not run beside another thread's use of that view.
    keep_canvas(&found);
    return found;
}

std::string_view MergeCell::file_type() const noexcept {
    switch (version()) {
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
    // Only the cell's own mark counts: a current "<<< load" stays as it is, while an incoming one
    // becomes ">>> <<< load".
    if (std::string_view(*name).substr(0, mark.size()) == mark) return;
    set_name(std::string(mark) + *name);
}

OLVEX_END_NAMESPACE
