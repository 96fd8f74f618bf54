// The slots of an open-addressing hash table over records that live elsewhere (a vector of
// flat records and a pool of their characters): each slot holds a record's number + 1, 0 when
// empty; the table is at most half full and probed linearly. The owner keeps the keys and says
// how to tell a match, so a slot costs four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

class PositionSlots {
public:
    /// The 32-bit hash the tables use for a text.
    static std::uint32_t hash_of(std::string_view text) noexcept {
        const auto h = static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    /// Room for `n` records at most half full; where the table grows, the `count` records
    /// placed so far are placed again, record i (from 0) by `hash_of_record(i)`.
    template <typename HashOf>
    void reserve(std::size_t n, std::size_t count, HashOf hash_of_record) {
        if (n < count) n = count;
        if ((n + 1) * 2 <= slots_.size()) return;
        std::size_t cap = 16;
        while (cap < (n + 1) * 2) cap *= 2;
        slots_.assign(cap, 0);
        for (std::size_t i = 0; i < count; ++i) place(hash_of_record(i), static_cast<std::uint32_t>(i + 1));
    }

    /// Places the newest record, number `number` (from 1) with hash `h`, growing first where
    /// the table would be more than half full.
    template <typename HashOf>
    void add(std::uint32_t h, std::uint32_t number, HashOf hash_of_record) {
        reserve(number, number - 1, hash_of_record);
        place(h, number);
    }

    /// The first record number along `h`'s probe that `matches` accepts, or 0 where the probe
    /// meets an empty slot first.
    template <typename Matches>
    std::uint32_t find(std::uint32_t h, Matches matches) const {
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t at = slots_[slot];
            if (at == 0 || matches(at)) return at;
        }
    }

private:
    void place(std::uint32_t h, std::uint32_t number) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = h & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = number;
    }

    std::vector<std::uint32_t> slots_;
};

OLVEX_END_NAMESPACE
