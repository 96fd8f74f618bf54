// CellTable: the cell map of one version as it was read (cell id -> view, in notebook order),
// which the merge only walks and looks cells up in. The entries lie in one vector in their
// order, found through an open-addressing table of their positions: about 75 bytes a cell,
// where the ordered map that the result is built in, which can also insert and remove, takes
// about 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "merge_cell.hpp"
#include "ordered_map.hpp"

OLVEX_BEGIN_NAMESPACE

class CellTable {
public:
    using value_type = std::pair<std::string, MergeCell>;
    using const_iterator = std::vector<value_type>::const_iterator;

    CellTable() = default;
    /// The entries of `cells`, in their order.
    CellTable(const OrderedMap<std::string, MergeCell>& cells) {  // NOLINT: a map converts

        reserve(cells.size());
        for (const auto& [id, view] : cells) assign(id, view);
    }

    /// Room for `n` entries, so that entries made up to then never move.
    void reserve(std::size_t n) {
        entries_.reserve(n);
        if ((n + 1) * 2 > slots_.size()) rehash(n);
    }

    /// Sets `key` to `value`: replaced in place when present, appended otherwise. An entry
    /// that is appended beyond the room reserved may move the others.
    void assign(const std::string& key, MergeCell value) {
        if (MergeCell* present = find(key)) {
            *present = std::move(value);
            return;
        }
        if ((entries_.size() + 1) * 2 > slots_.size()) rehash(entries_.size() + 1);
        if (entries_.size() >= 0xFFFFFFFEu) throw std::length_error("CellTable: too many entries");
        entries_.emplace_back(key, std::move(value));
        place(hash_of(key), static_cast<std::uint32_t>(entries_.size()));
    }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    bool contains(const std::string& key) const { return position(key) != 0; }
    const MergeCell* find(const std::string& key) const {
        const std::uint32_t at = position(key);
        return at == 0 ? nullptr : &entries_[at - 1].second;
    }
    MergeCell* find(const std::string& key) {
        const std::uint32_t at = position(key);
        return at == 0 ? nullptr : &entries_[at - 1].second;
    }

private:
    static std::uint32_t hash_of(const std::string& key) noexcept {
        const auto h = static_cast<std::uint64_t>(std::hash<std::string>{}(key));
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // The entry's position + 1, or 0.
    std::uint32_t position(const std::string& key) const {
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash_of(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t at = slots_[slot];
            if (at == 0 || entries_[at - 1].first == key) return at;
        }
    }

    void place(std::uint32_t h, std::uint32_t at) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = h & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = at;
    }

    // A table at most half full with `n` entries.
    void rehash(std::size_t n) {
        std::size_t cap = 16;
        while (cap < (n + 1) * 2) cap *= 2;
        slots_.assign(cap, 0);
        for (std::size_t at = 0; at < entries_.size(); ++at) {
            place(hash_of(entries_[at].first), static_cast<std::uint32_t>(at + 1));
        }
    }

    std::vector<value_type> entries_;
    std::vector<std::uint32_t> slots_;  // 0 empty, else an entry's position + 1
};

/// The cell map that the result starts as: `cells`' entries, in their order.
inline OrderedMap<std::string, MergeCell> ordered_cells(const CellTable& cells) {
    OrderedMap<std::string, MergeCell> map;
    for (const auto& [id, view] : cells) map.assign(id, view);
    return map;
}

OLVEX_END_NAMESPACE
