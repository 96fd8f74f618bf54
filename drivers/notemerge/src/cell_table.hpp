// CellTable: the cell map of one version as it was read (cell id -> view, in notebook order),
// which the merge only walks and looks cells up in. The views lie in one vector in their
// order, the ids in one pool of characters, and an open-addressing table of positions finds
// them: about 50 bytes a cell with an id of eight characters, where the ordered map that the
// result is built in, which can also insert and remove, takes about 90.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "merge_cell.hpp"
#include "ordered_map.hpp"
#include "position_slots.hpp"

OLVEX_BEGIN_NAMESPACE

class CellTable {
    struct Entry {
        MergeCell view;
        std::uint32_t id_at;  // the id's characters in ids_
        std::uint32_t id_size;
    };

public:
    /// One entry as a walk gives it: the cell id (good as long as the table) and the view.
    using value_type = std::pair<std::string_view, const MergeCell&>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CellTable::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const CellTable* table, std::size_t at) : table_(table), at_(at) {}
        value_type operator*() const {
            const Entry& e = table_->entries_[at_];
            return {table_->id_of(e), e.view};
        }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++at_;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at_ != b.at_; }

    private:
        const CellTable* table_ = nullptr;
        std::size_t at_ = 0;
    };

    CellTable() = default;
    /// The entries of `cells`, in their order.
    CellTable(const OrderedMap<std::string, MergeCell>& cells) {  // NOLINT: a map converts
        reserve(cells.size());
        for (const auto& [id, view] : cells) assign(id, view);
    }

    /// Room for `n` entries (and their ids, at a guess: room never used is never touched).
    void reserve(std::size_t n) {
        entries_.reserve(n);
        ids_.reserve(n * 16);
        slots_.reserve(n, entries_.size(), [this](std::size_t at) { return hash_at(at); });
    }

    /// Sets `key` to `value`: replaced in place when present, appended otherwise (which may
    /// move the views beyond the room reserved).
    void assign(std::string_view key, MergeCell value) {
        if (MergeCell* present = find(key)) {
            *present = std::move(value);
            return;
        }
        if (entries_.size() >= 0xFFFFFFFEu || ids_.size() + key.size() > 0xFFFFFFFFu) {
            throw std::length_error("CellTable: too many entries");
        }
        entries_.push_back(Entry{std::move(value), static_cast<std::uint32_t>(ids_.size()),
                                 static_cast<std::uint32_t>(key.size())});
        ids_.append(key);
        slots_.add(PositionSlots::hash_of(key), static_cast<std::uint32_t>(entries_.size()),
                   [this](std::size_t at) { return hash_at(at); });
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, entries_.size()); }

    bool contains(std::string_view key) const { return position(key) != 0; }
    const MergeCell* find(std::string_view key) const {
        const std::uint32_t at = position(key);
        return at == 0 ? nullptr : &entries_[at - 1].view;
    }
    MergeCell* find(std::string_view key) {
        const std::uint32_t at = position(key);
        return at == 0 ? nullptr : &entries_[at - 1].view;
    }

    static constexpr std::size_t npos = ~std::size_t{0};
    /// The position of `key`'s entry in the walk, or npos.
    std::size_t place_of(std::string_view key) const {
        const std::uint32_t at = position(key);
        return at == 0 ? npos : at - 1;
    }
    /// The id and the view of the entry at position `at` of the walk (below size()).
    std::string_view id_at(std::size_t at) const noexcept { return id_of(entries_[at]); }
    const MergeCell& view_at(std::size_t at) const noexcept { return entries_[at].view; }

private:
    std::string_view id_of(const Entry& e) const noexcept { return {ids_.data() + e.id_at, e.id_size}; }

    // The entry's position + 1, or 0.
    std::uint32_t position(std::string_view key) const {
        return slots_.find(PositionSlots::hash_of(key), [&](std::uint32_t at) { return id_of(entries_[at - 1]) == key; });
    }

    std::uint32_t hash_at(std::size_t at) const noexcept { return PositionSlots::hash_of(id_of(entries_[at])); }

    std::vector<Entry> entries_;
    std::string ids_;
    PositionSlots slots_;  // the entries' positions by their ids
};

/// The cell map that the result starts as: `cells`' entries, in their order.
inline OrderedMap<std::string, MergeCell> ordered_cells(const CellTable& cells) {
    OrderedMap<std::string, MergeCell> map;
    for (const auto& [id, view] : cells) map.assign(std::string(id), view);
    return map;
}

OLVEX_END_NAMESPACE
