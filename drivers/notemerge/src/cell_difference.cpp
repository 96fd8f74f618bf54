// The structural difference of two JSON objects, built from a work list: each pair of maps
// that share a key gets a map difference of its own, and map differences that end up empty
// (the two maps were equal) are dropped from their parents afterwards, children first.
#include "cell_difference.hpp"

#include <algorithm>
#include <utility>

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

// Decides whether two objects are compared member by member or count as one replacement; an empty
// object shares no key, so callers treat two empty ones separately.
bool share_a_key(const json::Object& a, const json::Object& b) {
    const json::Object& small = a.size() <= b.size() ? a : b;
    const json::Object& large = a.size() <= b.size() ? b : a;
    for (const auto& m : small) {
        if (large.contains(m.key)) return true;
    }
    return false;
}

const json::Object& object_of(const Value& v) {
    if (!v.is_object()) throw TypeError("cell", std::string("must be a JSON object, not ") + json::kind_name(v.kind()));
    return v.as_object();
}

}  // namespace

const CellDifference::Map::Entry* CellDifference::Map::find(std::string_view key) const noexcept {
    for (const Entry& e : entries) {
        if (e.key == key) return &e;
    }
    return nullptr;
}

// False for a map with removals or a replacement, since those do not show in entries; a map
// without any change passes.
bool CellDifference::Map::keys_within(std::initializer_list<std::string_view> keys) const noexcept {
    if (removes || replaces) return false;
    return std::all_of(entries.begin(), entries.end(), [&](const Entry& e) {
        return std::find(keys.begin(), keys.end(), e.key) != keys.end();
    });
}

CellDifference CellDifference::between(const Value& older, const Value& newer) { return between(older, newer, {}); }

CellDifference CellDifference::between(const Value& older, const Value& newer,
                                       std::initializer_list<std::string_view> left_out) {
    // left_out applies to the top-level map only, index 0: an "outputs" member deeper in the cell
    // is still compared.
    const auto skipped = [&](std::size_t map, std::string_view key) {
        return map == 0 && std::find(left_out.begin(), left_out.end(), key) != left_out.end();
    };
    const json::Object& top_older = object_of(older);
    const json::Object& top_newer = object_of(newer);

    CellDifference diff;
    diff.maps_.emplace_back();
    if (older.same(newer)) return diff;
    if (!share_a_key(top_older, top_newer)) {
        // Two empty objects share no key either, yet do not differ; with {"a": 1} against {"b": 2}
        // the newer object replaces the older one whole.
        if (!(top_older.empty() && top_newer.empty())) {
            diff.maps_[0].replaces = true;
            diff.maps_[0].replacement = newer;
        }
        return diff;
    }

    // Maps are named by index because maps_ may reallocate as it grows; the object pointers lead
    // into older and newer, which outlive the loop.
    struct Pending {
        std::size_t map;
        const json::Object* older;
        const json::Object* newer;
    };
    std::vector<Pending> work{{0, &top_older, &top_newer}};
    // A map difference that holds only the replacement marker.
    auto replacing = [&](const Value& value) {
        diff.maps_.emplace_back();
        diff.maps_.back().replaces = true;
        diff.maps_.back().replacement = value;
        return diff.maps_.size() - 1;
    };

    while (!work.empty()) {
        const Pending p = work.back();
        work.pop_back();
        Map map;
        // Versions of one object mostly keep their members in the same order: each key is
        // looked for at the next member first, and when every key was found there the newer
        // object has no key of its own.
        auto next = p.newer->begin();
        // Equal sizes are needed as well: {a} against {a, b} finds its one key in step, yet b is
        // new.
        bool in_step = p.older->size() == p.newer->size();
        for (const auto& m : *p.older) {
            const Value* now = nullptr;
            if (next != p.newer->end() && next->key == m.key) {
                now = &next->value;
                ++next;
            } else {
                in_step = false;
                now = p.newer->find(m.key);
            }
            if (now == nullptr) {
                // Noted before left_out is consulted, so a left-out member that the newer object
                // lacks still lands in removed. next stays put, so {a, b} against {b} finds b
                // without a lookup.
                map.removed.push_back(m.key.str());
                continue;
            }
            if (skipped(p.map, m.key)) continue;
            const Value& was = m.value;
            if (was.same(*now)) continue;
            if (was.is_object() && now->is_object()) {
                const json::Object& a = was.as_object();
                const json::Object& b = now->as_object();
                if (share_a_key(a, b)) {
                    diff.maps_.emplace_back();
                    const std::size_t child = diff.maps_.size() - 1;
                    work.push_back({child, &a, &b});
                    map.entries.push_back({m.key.str(), child, {}, {}});
                } else if (!(a.empty() && b.empty())) {
                    map.entries.push_back({m.key.str(), replacing(*now), {}, {}});
                }
            } else if (now->is_object()) {
                // A value that became an object is stored as a replacement map, which nested() can
                // return; an object that became a plain value gets an entry without a map.
                map.entries.push_back({m.key.str(), replacing(*now), {}, {}});
            } else if (was != *now) {
                map.entries.push_back({m.key.str(), kNotNested, *now, was});
            }
        }
        for (const auto& m : *p.newer) {
            if (in_step) break;
            if (!skipped(p.map, m.key) && !p.older->contains(m.key)) map.entries.push_back({m.key.str(), kNotNested, m.value, {}});
        }
        map.removes = !map.removed.empty();
        // The map is filled locally and stored last, since a reference into maps_ could dangle
        // once a child is appended.
        diff.maps_[p.map] = std::move(map);
    }

    // Children come after their parents, so walking backwards settles every child first.
    for (std::size_t i = diff.maps_.size(); i-- > 0;) {
        auto& entries = diff.maps_[i].entries;
        // If map 0 holds map 1 and that holds an empty map 2, the step for 1 drops the entry of 2;
        // should that leave 1 empty, the step for 0 drops 1 too.
        std::erase_if(entries, [&](const Map::Entry& e) { return e.nested != kNotNested && diff.maps_[e.nested].empty(); });
    }
    return diff;
}

// Takes out a root entry only: names in removed stay, and so does a nested map in maps_, which
// keeps the other entries' indices valid.
bool CellDifference::erase(std::string_view key) {
    auto& entries = maps_.front().entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Map::Entry& e) { return e.key == key; });
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
}

// Null both for an absent key and for an entry that holds a plain value; find tells the two apart.
const CellDifference::Map* CellDifference::nested(const Map& map, std::string_view key) const noexcept {
    const Map::Entry* e = map.find(key);
    if (e == nullptr || e->nested == kNotNested) return nullptr;
    return &maps_[e->nested];
}

std::vector<Value> CellDifference::added_items(const Map::Entry& entry, const char* what) const {
    if (entry.nested == kNotNested && entry.newer.is_null()) return {};
    if (entry.nested != kNotNested || !entry.newer.is_array()) {
        const char* got = entry.nested != kNotNested ? "an object" : json::kind_name(entry.newer.kind());
        throw TypeError(what, std::string("must be an array, not ") + got);
    }
    // Without an older array, as for a member that is new, each item counts as added.
    const json::Array* older = entry.older.is_array() ? &entry.older.as_array() : nullptr;
    std::vector<Value> items;
    for (const Value& item : entry.newer.as_array()) {
        // Items are matched by value, not by count: older [a] and newer [a, a, b, b] give [b, b].
        const bool known = older != nullptr && std::any_of(older->begin(), older->end(), [&](const Value& o) { return o == item; });
        if (!known) items.push_back(item);
    }
    return items;
}

OLVEX_END_NAMESPACE
