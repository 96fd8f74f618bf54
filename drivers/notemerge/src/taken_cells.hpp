// TakenCells: the kept cells that the visits take from the incoming version, listed in the
// result after the later steps (list_taken_cells), once the visits' index and looks and the
// parent clean-up have let their room go. A CellRef costs 64 bytes and, for a name or id of
// sixteen characters or more, an allocation of its own; here a cell costs the places of its
// ancestor's and incoming versions in the version tables, 8 bytes. Its id is then the ancestor
// table's, its name the incoming version's: no step changes a taken cell's name but for
// conflict marks, which the list leaves out (a visit renames only its own cell's versions, and
// the twin of a name clash or of a removal by marks; it never renames an incoming version it
// yields to; no other cell of the result shares a taken cell's objects; the parent steps touch
// parents only). Debug builds check the names against those taken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell_table.hpp"
#include "merge_record.hpp"
#include "olvex/errors.hpp"
#include "olvex/notemerge/merge.hpp"

OLVEX_BEGIN_NAMESPACE

class TakenCells {
public:
    /// Where a taken cell's versions are: its places in base_cells and incoming_cells.
    struct Place {
        std::uint32_t base_at;
        std::uint32_t incoming_at;
    };

    /// Room for `n` cells.
    void reserve(std::size_t n) { cells_.reserve(n); }

    /// The cell at `place`, of name `name` without conflict marks, comes after those added.
    void add(Place place, [[maybe_unused]] std::string_view name) {
        cells_.push_back(place);
#ifndef NDEBUG
        names_.emplace_back(name);
#endif
    }

    /// Appends the cells to `refs` in the order they were added, `base` and `incoming` being
    /// the tables the places are in.
    void append_to(std::vector<CellRef>& refs, const CellTable& base, const CellTable& incoming) const {
        refs.reserve(refs.size() + cells_.size());
        for (std::size_t k = 0; k < cells_.size(); ++k) {
            const Place& p = cells_[k];
            refs.push_back(CellRef{std::string(base.id_at(p.base_at)), unmarked_name(incoming.view_at(p.incoming_at))});
#ifndef NDEBUG
            if (refs.back().name != names_[k]) throw AssertionError("a taken cell's name changed after its visit");
#endif
        }
    }

private:
    std::vector<Place> cells_;
#ifndef NDEBUG
    std::vector<std::string> names_;  // as taken
#endif
};

OLVEX_END_NAMESPACE
