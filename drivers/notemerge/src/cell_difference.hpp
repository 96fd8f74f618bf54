// CellDifference: the structural difference of an older to a newer version of a JSON object
// (two versions of a cell), empty when they are equal. It is a tree of map differences, each
// holding entries by key, the removal marker (the keys only the older map has) and the
// replacement marker (the newer map, when the two maps share no key). The markers are not
// texts, so no key of the data can ever equal them. Entries refer to the compared data
// itself, never to copies.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/json/value.hpp"

OLVEX_BEGIN_NAMESPACE

class CellDifference {
public:
    /// One map of the difference.
    struct Map {
        /// One entry: a nested map difference, or the newer value of a member that changed
        /// (or that only the newer map has) together with the older value (null when the
        /// older map lacks the member).
        struct Entry {
            std::string key;
            std::size_t nested = kNotNested;  // index of the nested map difference
            json::Value newer;
            json::Value older;
        };

        std::vector<Entry> entries;
        bool removes = false;           // the removal marker is present ...
        std::vector<std::string> removed;  // ... with these keys
        bool replaces = false;          // the replacement marker is present ...
        json::Value replacement;        // ... with this map

        bool empty() const noexcept { return entries.empty() && !removes && !replaces; }
        const Entry* find(std::string_view key) const noexcept;
        /// Whether every key of this map, the markers included, is one of `keys`. The markers
        /// never are.
        bool keys_within(std::initializer_list<std::string_view> keys) const noexcept;
    };

    static constexpr std::size_t kNotNested = static_cast<std::size_t>(-1);

    /// The difference of `older` to `newer`, two JSON objects (TypeError naming "cell"
    /// otherwise). Nesting of any depth is handled without recursion.
    static CellDifference between(const json::Value& older, const json::Value& newer);
    /// The same difference without the top-level entries under `left_out` (as erase() of each
    /// afterwards would leave it), whose members are not compared at all. Keys named under
    /// the removal marker and a top-level replacement stay as they are.
    static CellDifference between(const json::Value& older, const json::Value& newer,
                                  std::initializer_list<std::string_view> left_out);

    /// The difference of two equal objects: empty.
    static CellDifference none() {
        CellDifference diff;
        diff.maps_.emplace_back();
        return diff;
    }

    bool empty() const noexcept { return root().empty(); }
    const Map& root() const noexcept { return maps_.front(); }
    /// Whether the top level has an entry under `key` (the markers are never such entries).
    bool contains(std::string_view key) const noexcept { return root().find(key) != nullptr; }
    /// Removes the top-level entry `key`; a key named under the removal marker stays there.
    bool erase(std::string_view key);

    /// The map difference nested under `key` in `map`, or nullptr when there is no such entry
    /// or the entry holds a value.
    const Map* nested(const Map& map, std::string_view key) const noexcept;

    /// What iterating an entry yields: for a newer list, its items that equal no item of the
    /// older list (an older value that is not a list counts as empty), in order, duplicates
    /// kept; for a newer null, nothing. Anything else is a TypeError naming `what`.
    std::vector<json::Value> added_items(const Map::Entry& entry, const char* what) const;

    /// The JSON-like text of the difference, the markers written as $delete and $replace.
    std::string to_text() const;

private:
    CellDifference() = default;

    std::vector<Map> maps_;  // maps_[0] is the top level; a nested map comes after its parent
};

OLVEX_END_NAMESPACE
