// NameSnapshot: comp_names as the added cells read it, a name -> cell id map that is only set
// and looked up. The names and ids lie in one pool of characters, found through a table of
// record numbers: about 50 bytes a named cell, where an ordered map of two std::string costs
// about 90 and an allocation for each text of sixteen characters or more (which stays in the
// heap once the map is gone, at the kept cells' peak).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

class NameSnapshot {
public:
    /// Room for `n` names.
    void reserve(std::size_t n) {
        records_.reserve(n);
        if ((n + 1) * 2 > slots_.size()) rehash(n);
    }

    /// `name` now maps to `cell_id` (a later cell of the name wins).
    void assign(std::string_view name, std::string_view cell_id) {
        const std::uint32_t h = hash_of(name);
        std::uint32_t at = position(name, h);
        if (at == 0) {
            if (records_.size() >= 0xFFFFFFFEu) throw std::length_error("NameSnapshot: too many names");
            if ((records_.size() + 1) * 2 > slots_.size()) rehash(records_.size() + 1);
            records_.push_back(Record{pooled(name), static_cast<std::uint32_t>(name.size()), 0, 0, h});
            at = static_cast<std::uint32_t>(records_.size());
            place(h, at);
        }
        Record& r = records_[at - 1];
        r.id = pooled(cell_id);
        r.id_size = static_cast<std::uint32_t>(cell_id.size());
    }

    /// The cell id of `name`, good until the next assign; none when the name is unknown.
    std::optional<std::string_view> find(std::string_view name) const {
        const std::uint32_t at = position(name, hash_of(name));
        if (at == 0) return std::nullopt;
        const Record& r = records_[at - 1];
        return std::string_view(chars_.data() + r.id, r.id_size);
    }

    std::size_t size() const noexcept { return records_.size(); }

private:
    struct Record {
        std::uint32_t name, name_size;  // in chars_
        std::uint32_t id, id_size;
        std::uint32_t hash;
    };

    static std::uint32_t hash_of(std::string_view text) noexcept {
        const auto h = static_cast<std::uint64_t>(std::hash<std::string_view>{}(text));
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    std::uint32_t pooled(std::string_view text) {
        if (chars_.size() + text.size() > 0xFFFFFFFFu) throw std::length_error("NameSnapshot: too many characters");
        const auto at = static_cast<std::uint32_t>(chars_.size());
        chars_.append(text);
        return at;
    }

    // The record's number + 1, or 0.
    std::uint32_t position(std::string_view name, std::uint32_t h) const {
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t at = slots_[slot];
            if (at == 0) return 0;
            const Record& r = records_[at - 1];
            if (r.hash == h && std::string_view(chars_.data() + r.name, r.name_size) == name) return at;
        }
    }

    void place(std::uint32_t h, std::uint32_t at) noexcept {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = h & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = at;
    }

    // A table at most half full with `n` records.
    void rehash(std::size_t n) {
        std::size_t cap = 16;
        while (cap < (n + 1) * 2) cap *= 2;
        slots_.assign(cap, 0);
        for (std::size_t at = 0; at < records_.size(); ++at) place(records_[at].hash, static_cast<std::uint32_t>(at + 1));
    }

    std::vector<Record> records_;
    std::string chars_;
    std::vector<std::uint32_t> slots_;  // 0 empty, else a record's number + 1
};

OLVEX_END_NAMESPACE
