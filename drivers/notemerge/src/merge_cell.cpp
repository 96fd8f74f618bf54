/*
 * Tags a cell view with the notebook version it came from and puts that side's conflict mark in
 * front of its name.
 */
#include "merge_cell.hpp"

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

MergeCell::MergeCell(json::Value cell, std::string_view file_type) : Cell(std::move(cell)) {
    if (file_type != BASE && file_type != CURRENT && file_type != INCOMING) throw AssertionError();
    _file_type = std::string(file_type);
}

// Returns a class constant, not a view of _file_type, so the result outlives the cell.
std::string_view MergeCell::file_type() const noexcept {
    if (_file_type == CURRENT) return CURRENT;
    if (_file_type == INCOMING) return INCOMING;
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
    // Marking twice leaves one mark: "<<< load" stays as it is.
    if (std::string_view(*name).substr(0, mark.size()) == mark) return;
    set_name(std::string(mark) + *name);
}

OLVEX_END_NAMESPACE
