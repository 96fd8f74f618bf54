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
