// TakenCells: the cells that the kept cells' visits take from the incoming version, held until
// the visits are done. A CellRef costs 64 bytes and, for a name or id of sixteen characters or
// more, an allocation of its own; here a cell costs its characters and eight bytes, and the
// result's list is made once the visits' index and looks have let their room go.
#pragma once

#include <cstdint>
#include <stdexcept>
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
        if (chars_.size() + cell_id.size() + name.size() > 0xFFFFFFFFu) throw std::length_error("TakenCells: too many characters");
        cells_.push_back({static_cast<std::uint32_t>(chars_.size()), static_cast<std::uint32_t>(cell_id.size())});
        chars_.append(cell_id);
        chars_.append(name);
    }

    std::size_t size() const noexcept { return cells_.size(); }

    /// Appends the cells to `refs` in the order they were added.
    void append_to(std::vector<CellRef>& refs) const {
        refs.reserve(refs.size() + cells_.size());
        for (std::size_t k = 0; k < cells_.size(); ++k) {
            const Cell& c = cells_[k];
            const std::size_t name_at = std::size_t{c.at} + c.id_size;
            const std::size_t end = k + 1 < cells_.size() ? cells_[k + 1].at : chars_.size();
            refs.push_back(CellRef{chars_.substr(c.at, c.id_size), chars_.substr(name_at, end - name_at)});
        }
    }

private:
    struct Cell {
        std::uint32_t at;  // the id's first character in chars_; the name follows, up to the next cell's id
        std::uint32_t id_size;
    };
    std::vector<Cell> cells_;
    std::string chars_;
};

OLVEX_END_NAMESPACE
