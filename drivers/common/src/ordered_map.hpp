// OrderedMap: a map that iterates in insertion order, like the dicts the merge and the diff
// work with. Lookup, append, replacement in place, removal and insertion directly after a
// given key all take constant time, so no step of a merge grows quadratically with the number
// of cells.
//
// The entries lie in blocks that never move (each block twice the size of the one before),
// linked in their order by 32-bit positions, and an open-addressing table of those positions
// finds them by key: an entry costs its key, its value and twelve bytes, about a third of what
// a node list with a node hash table costs. A reference or pointer to an entry's value stays
// good until that entry is removed, as with a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class OrderedMap {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    static constexpr std::uint32_t kRemoved = kNone - 1;  // in `next`: the entry's pair is gone

    // The pair lives in `room` from add() until the entry is removed (next == kRemoved).
    struct Entry {
        alignas(std::pair<const K, V>) unsigned char room[sizeof(std::pair<const K, V>)];
        std::uint32_t hash = 0;
        std::uint32_t prev = kNone;
        std::uint32_t next = kNone;

        std::pair<const K, V>& kv() noexcept { return *std::launder(reinterpret_cast<std::pair<const K, V>*>(room)); }
        const std::pair<const K, V>& kv() const noexcept {
            return *std::launder(reinterpret_cast<const std::pair<const K, V>*>(room));
        }
    };

    // The entries by position, in blocks that never move: block b holds kFirst << b entries,
    // from position kFirst * (2^b - 1) on, each made only when it is first used.
    class Entries {
    public:
        Entries() = default;
        Entries(const Entries&) = delete;
        Entries& operator=(const Entries&) = delete;
        ~Entries() { clear(); }

        std::size_t size() const noexcept { return size_; }
        Entry& operator[](std::uint32_t at) noexcept { return locate(at); }
        const Entry& operator[](std::uint32_t at) const noexcept { return const_cast<Entries*>(this)->locate(at); }

        // A new entry at position size(); its pair is not made.
        Entry& emplace_back() {
            const std::size_t u = size_ + kFirst;
            const auto b = static_cast<unsigned>(std::bit_width(u)) - 1 - kFirstBits;
            if (b == blocks_.size()) {
                void* block = std::malloc(sizeof(Entry) * (kFirst << b));
                if (block == nullptr) throw std::bad_alloc();
                try {
                    blocks_.push_back(static_cast<Entry*>(block));
                } catch (...) {
                    std::free(block);
                    throw;
                }
            }
            Entry* e = new (blocks_[b] + (u - (kFirst << b))) Entry;
            ++size_;
            return *e;
        }

        // Destroys the pairs still present and lets the blocks go.
        void clear() noexcept {
            for (std::size_t at = 0; at < size_; ++at) {
                Entry& e = locate(static_cast<std::uint32_t>(at));
                if (e.next != kRemoved) e.kv().~pair();
            }
            for (Entry* block : blocks_) std::free(block);
            blocks_.clear();
            size_ = 0;
        }

        void swap(Entries& other) noexcept {
            blocks_.swap(other.blocks_);
            std::swap(size_, other.size_);
        }

    private:
        static constexpr unsigned kFirstBits = 3;
        static constexpr std::size_t kFirst = std::size_t{1} << kFirstBits;

        Entry& locate(std::uint32_t at) noexcept {
            const std::size_t u = std::size_t{at} + kFirst;
            const auto b = static_cast<unsigned>(std::bit_width(u)) - 1 - kFirstBits;
            return blocks_[b][u - (kFirst << b)];
        }

        std::vector<Entry*> blocks_;
        std::size_t size_ = 0;
    };

public:
    using value_type = std::pair<const K, V>;

    template <bool Const>
    class Iter {
        using Entries = std::conditional_t<Const, const OrderedMap::Entries, OrderedMap::Entries>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const K, V>;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        Iter(Entries* entries, std::uint32_t at) : entries_(entries), at_(at) {}
        operator Iter<true>() const { return Iter<true>(entries_, at_); }

        reference operator*() const { return (*entries_)[at_].kv(); }
        pointer operator->() const { return &(*entries_)[at_].kv(); }
        Iter& operator++() {
            at_ = (*entries_)[at_].next;
            return *this;
        }
        Iter operator++(int) {
            Iter old = *this;
            ++*this;
            return old;
        }
        /// The entry's position (see OrderedMap::position_of).
        std::uint32_t position() const noexcept { return at_; }
        friend bool operator==(const Iter& a, const Iter& b) { return a.at_ == b.at_; }
        friend bool operator!=(const Iter& a, const Iter& b) { return a.at_ != b.at_; }

    private:
        Entries* entries_ = nullptr;
        std::uint32_t at_ = kNone;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    OrderedMap() = default;
    OrderedMap(const OrderedMap& other) { *this = other; }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            for (const auto& [k, v] : other) assign(k, v);
        }
        return *this;
    }
    OrderedMap(OrderedMap&& other) noexcept { swap(other); }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    iterator begin() noexcept { return iterator(&entries_, head_); }
    iterator end() noexcept { return iterator(&entries_, kNone); }
    const_iterator begin() const noexcept { return const_iterator(&entries_, head_); }
    const_iterator end() const noexcept { return const_iterator(&entries_, kNone); }

    bool contains(const K& key) const { return lookup(key, hash_of(key)) != kNone; }

    V* find(const K& key) {
        const std::uint32_t at = lookup(key, hash_of(key));
        return at == kNone ? nullptr : &entries_[at].kv().second;
    }
    const V* find(const K& key) const {
        const std::uint32_t at = lookup(key, hash_of(key));
        return at == kNone ? nullptr : &entries_[at].kv().second;
    }

    /// The position of `key`'s entry, or npos: a number below the most entries the map has
    /// held, good until the entry is removed. The next entry added takes the position that
    /// the last removal freed (insert_after of a present key keeps its position so).
    static constexpr std::uint32_t npos = kNone;
    std::uint32_t position_of(const K& key) const { return lookup(key, hash_of(key)); }
    /// The key of the entry at `position`, which must hold one.
    const K& key_at(std::uint32_t position) const { return entries_[position].kv().first; }
    /// Whether an entry is at `position` now.
    bool holds(std::uint32_t position) const noexcept {
        return position < entries_.size() && entries_[position].next != kRemoved;
    }
    /// The position that the last removal freed, or npos.
    std::uint32_t last_removed() const noexcept { return last_removed_; }

    /// The key of the entry right after `key`'s; none when `key` is the last or absent.
    const K* key_after(const K& key) const {
        const std::uint32_t at = lookup(key, hash_of(key));
        if (at == kNone) return nullptr;
        const std::uint32_t next = entries_[at].next;
        return next == kNone ? nullptr : &entries_[next].kv().first;
    }

    /// Sets `key` to `value`: the value is replaced in place when the key is present, and a new
    /// entry is appended otherwise.
    void assign(const K& key, V value) {
        const std::uint32_t h = hash_of(key);
        const std::uint32_t at = lookup(key, h);
        if (at != kNone) {
            entries_[at].kv().second = std::move(value);
            return;
        }
        link_after(tail_, add(key, std::move(value), h));
    }

    /// Removes `key`; returns whether it was present.
    bool erase(const K& key) {
        const std::uint32_t h = hash_of(key);
        const std::size_t slot = slot_of(key, h);
        if (slot == kNoSlot) return false;
        const std::uint32_t at = slots_[slot] - 1;
        slots_[slot] = kTomb;
        Entry& e = entries_[at];
        (e.prev == kNone ? head_ : entries_[e.prev].next) = e.next;
        (e.next == kNone ? tail_ : entries_[e.next].prev) = e.prev;
        e.kv().~pair();
        e.next = kRemoved;
        free_.push_back(at);
        last_removed_ = at;
        --size_;
        return true;
    }

    /// Puts `key` with `value` directly after the entry of `after` (which must be present:
    /// std::out_of_range otherwise); an entry that `key` already had elsewhere is removed first.
    void insert_after(const K& after, const K& key, V value) {
        erase(key);
        const std::uint32_t pos = lookup(after, hash_of(after));
        if (pos == kNone) throw std::out_of_range("OrderedMap::insert_after: no such key");
        link_after(pos, add(key, std::move(value), hash_of(key)));
    }

    void clear() {
        entries_.clear();
        slots_.clear();
        free_.clear();
        head_ = tail_ = last_removed_ = kNone;
        size_ = 0;
        used_ = 0;
    }

private:
    static constexpr std::uint32_t kTomb = 0xFFFFFFFFu;  // a removed entry's slot
    static constexpr std::size_t kNoSlot = ~std::size_t{0};

    static std::uint32_t hash_of(const K& key) {
        const auto h = static_cast<std::uint64_t>(Hash{}(key));
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    void swap(OrderedMap& other) noexcept {
        entries_.swap(other.entries_);
        slots_.swap(other.slots_);
        free_.swap(other.free_);
        std::swap(head_, other.head_);
        std::swap(tail_, other.tail_);
        std::swap(size_, other.size_);
        std::swap(used_, other.used_);
        std::swap(last_removed_, other.last_removed_);
    }

    // The slot that holds `key`, or kNoSlot.
    std::size_t slot_of(const K& key, std::uint32_t h) const {
        if (slots_.empty()) return kNoSlot;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t s = slots_[slot];
            if (s == 0) return kNoSlot;
            if (s != kTomb) {
                const Entry& e = entries_[s - 1];
                if (e.hash == h && Eq{}(e.kv().first, key)) return slot;
            }
        }
    }

    std::uint32_t lookup(const K& key, std::uint32_t h) const {
        const std::size_t slot = slot_of(key, h);
        return slot == kNoSlot ? kNone : slots_[slot] - 1;
    }

    // A new entry, not yet linked, entered in the table.
    std::uint32_t add(const K& key, V value, std::uint32_t h) {
        if ((used_ + 1) * 2 > slots_.size()) rehash();
        std::uint32_t at;
        if (!free_.empty()) {
            at = free_.back();
            free_.pop_back();
        } else {
            if (entries_.size() >= kNone - 1) throw std::length_error("OrderedMap: too many entries");
            at = static_cast<std::uint32_t>(entries_.size());
            entries_.emplace_back();
        }
        Entry& e = entries_[at];
        try {
            new (e.room) std::pair<const K, V>(key, std::move(value));
        } catch (...) {
            e.next = kRemoved;
            free_.push_back(at);  // room kept: free_ had it, or entries_ has its place
            throw;
        }
        e.hash = h;
        place(at, h);
        ++used_;
        ++size_;
        return at;
    }

    void place(std::uint32_t at, std::uint32_t h) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = h & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = at + 1;
    }

    // A table for the live entries at most a third full, without the removed ones' slots.
    void rehash() {
        std::size_t cap = 16;
        while (cap < (size_ + 1) * 3) cap *= 2;
        slots_.assign(cap, 0);
        for (std::uint32_t at = head_; at != kNone; at = entries_[at].next) place(at, entries_[at].hash);
        used_ = size_;
    }

    void link_after(std::uint32_t pos, std::uint32_t at) {
        Entry& e = entries_[at];
        e.prev = pos;
        e.next = pos == kNone ? head_ : entries_[pos].next;
        if (pos == kNone) {
            head_ = at;
        } else {
            entries_[pos].next = at;
        }
        (e.next == kNone ? tail_ : entries_[e.next].prev) = at;
    }

    Entries entries_;
    std::vector<std::uint32_t> slots_;  // 0 empty, kTomb removed, else entry position + 1
    std::vector<std::uint32_t> free_;   // rooms of removed entries, to reuse
    std::uint32_t head_ = kNone, tail_ = kNone;
    std::uint32_t last_removed_ = kNone;
    std::size_t size_ = 0;
    std::size_t used_ = 0;  // slots that are not empty (live entries and removed ones)
};

OLVEX_END_NAMESPACE
