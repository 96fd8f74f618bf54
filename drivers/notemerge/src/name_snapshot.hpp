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
#include "position_slots.hpp"

OLVEX_BEGIN_NAMESPACE

class NameSnapshot {
public:
    /// Room for `n` names.
    void reserve(std::size_t n) {
        records_.reserve(n);
        slots_.reserve(n, records_.size(), [this](std::size_t i) { return records_[i].hash; });
    }

    /// `name` now maps to `cell_id` (a later cell of the name wins).
    void assign(std::string_view name, std::string_view cell_id) {
        const std::uint32_t h = PositionSlots::hash_of(name);
        std::uint32_t at = position(name, h);
        if (at == 0) {
            if (records_.size() >= 0xFFFFFFFEu) throw std::length_error("NameSnapshot: too many names");
            records_.push_back(Record{pooled(name), static_cast<std::uint32_t>(name.size()), 0, 0, h});
            at = static_cast<std::uint32_t>(records_.size());
            slots_.add(h, at, [this](std::size_t i) { return records_[i].hash; });
        }
        Record& r = records_[at - 1];
        r.id = pooled(cell_id);
        r.id_size = static_cast<std::uint32_t>(cell_id.size());
    }

    /// The cell id of `name`, good until the next assign; none when the name is unknown.
    std::optional<std::string_view> find(std::string_view name) const {
        const std::uint32_t at = position(name, PositionSlots::hash_of(name));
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

    std::uint32_t pooled(std::string_view text) {
        if (chars_.size() + text.size() > 0xFFFFFFFFu) throw std::length_error("NameSnapshot: too many characters");
        const auto at = static_cast<std::uint32_t>(chars_.size());
        chars_.append(text);
        return at;
    }

    // The record's number + 1, or 0.
    std::uint32_t position(std::string_view name, std::uint32_t h) const {
        return slots_.find(h, [&](std::uint32_t at) {
            const Record& r = records_[at - 1];
            return r.hash == h && std::string_view(chars_.data() + r.name, r.name_size) == name;
        });
    }

    std::vector<Record> records_;
    std::string chars_;
    PositionSlots slots_;  // the records' numbers by their names
};

OLVEX_END_NAMESPACE
