// TakenCells: the cells that the kept cells' visits take from the incoming version, held until
// the visits are done. A CellRef costs 64 bytes and, for a name or id of sixteen characters or
// more, an allocation of its own; here a cell costs its characters and sixteen bytes, and the
// result's list is made once the visits' index and looks have let their room go.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/notemerge/merge.hpp"

OLVEX_BEGIN_NAMESPACE

class TakenCells {
public:
    /// Room for `n` cells of about `chars` characters in all.
    void reserve(std::size_t n, std::size_t chars) {
        cells_.reserve(n);
        chars_.reserve(chars);
    }

    /// The cell `cell_id` of name `name` (without conflict marks) comes after those added.
    void add(std::string_view cell_id, std::string_view name) {
        cells_.push_back({chars_.size(), static_cast<std::uint32_t>(cell_id.size()), static_cast<std::uint32_t>(name.size())});
        chars_.append(cell_id);
        chars_.append(name);
    }

    std::size_t size() const noexcept { return cells_.size(); }

    /// Appends the cells to `refs` in the order they were added.
    void append_to(std::vector<CellRef>& refs) const {
        refs.reserve(refs.size() + cells_.size());
        for (const Cell& c : cells_) {
            refs.push_back(CellRef{chars_.substr(c.at, c.id_size), chars_.substr(c.at + c.id_size, c.name_size)});
        }
    }

private:
    struct Cell {
        std::size_t at;  // the id's first character in chars_, the name's right after it
        std::uint32_t id_size;
        std::uint32_t name_size;
    };
    std::vector<Cell> cells_;
    std::string chars_;
};

OLVEX_END_NAMESPACE
