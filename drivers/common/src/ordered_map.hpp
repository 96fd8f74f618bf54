// OrderedMap: a map that iterates in insertion order, like the dicts the merge and the diff
// work with. Lookup, append, replacement in place, removal and insertion directly after a
// given key all take constant time, so no step of a merge grows quadratically with the number
// of cells.
#pragma once

#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class OrderedMap {
public:
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(const OrderedMap& other) { *this = other; }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            for (const auto& [k, v] : other) assign(k, v);
        }
        return *this;
    }
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }

    bool contains(const K& key) const { return index_.count(key) != 0; }

    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second->second;
    }

    /// Sets `key` to `value`: the value is replaced in place when the key is present, and a new
    /// entry is appended otherwise.
    void assign(const K& key, V value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            it->second->second = std::move(value);
            return;
        }
        entries_.emplace_back(key, std::move(value));
        index_.emplace(key, std::prev(entries_.end()));
    }

    /// Removes `key`; returns whether it was present.
    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        entries_.erase(it->second);
        index_.erase(it);
        return true;
    }

    /// Puts `key` with `value` directly after the entry of `after` (which must be present);
    /// an entry that `key` already had elsewhere is removed first.
    void insert_after(const K& after, const K& key, V value) {
        erase(key);
        auto pos = std::next(index_.at(after));
        auto it = entries_.emplace(pos, key, std::move(value));
        index_.emplace(key, it);
    }

    void clear() {
        index_.clear();
        entries_.clear();
    }

private:
    std::list<value_type> entries_;
    std::unordered_map<K, iterator, Hash, Eq> index_;
};

OLVEX_END_NAMESPACE
