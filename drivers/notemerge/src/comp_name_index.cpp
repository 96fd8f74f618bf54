#include "comp_name_index.hpp"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "olvex/errors.hpp"
#include "position_slots.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

// Each insertion behind the same cell halves its room, so a fresh gap of 2^32 takes 32 of them
// before a relabelling is needed.
constexpr std::int64_t kGap = std::int64_t{1} << 32;  // between the labels of a fresh labelling

constexpr std::uint32_t kEmptySlot = 0;
constexpr std::uint32_t kRemovedSlot = 0xFFFFFFFFu;
constexpr std::size_t kNoSlot = ~std::size_t{0};

// The tables' hash of a text, as the merge's other tables of record numbers take it.
std::uint32_t hash_text(std::string_view text) noexcept { return PositionSlots::hash_of(text); }

// The slot of the record of hash `h` that `is` accepts, or kNoSlot.
template <typename Is>
std::size_t slot_of(const std::vector<std::uint32_t>& slots, std::uint32_t h, Is is) {
    if (slots.empty()) return kNoSlot;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t s = slots[slot];
        if (s == kEmptySlot) return kNoSlot;
        if (s != kRemovedSlot && is(s - 1)) return slot;
    }
}

void place(std::vector<std::uint32_t>& slots, std::uint32_t h, std::uint32_t record) noexcept {
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = h & mask;
    while (slots[slot] != kEmptySlot) slot = (slot + 1) & mask;
    slots[slot] = record + 1;
}

// A table of `cap` slots (a power of two) for the records in `slots`, which `hash_of` hashes.
template <typename HashOf>
void rehash(std::vector<std::uint32_t>& slots, std::size_t cap, HashOf hash_of) {
    std::vector<std::uint32_t> old(cap, kEmptySlot);
    old.swap(slots);
    for (const std::uint32_t s : old) {
        if (s != kEmptySlot && s != kRemovedSlot) place(slots, hash_of(s - 1), s - 1);
    }
}

// The smallest power of two of at least `n` slots, and 16.
std::size_t capacity_for(std::size_t n) noexcept {
    std::size_t cap = 16;
    while (cap < n) cap *= 2;
    return cap;
}

// Room in `slots` for one more record: at most half of the slots taken (removed records'
// included), else a table a third full at most for the `live` records.
template <typename HashOf>
void make_room(std::vector<std::uint32_t>& slots, std::size_t& used, std::size_t live, HashOf hash_of) {
    if ((used + 1) * 2 <= slots.size()) return;
    rehash(slots, capacity_for((live + 1) * 3), hash_of);
    used = live;
}

// Appends `text` to `pool`; its place there.
std::uint32_t pooled(std::string& pool, std::string_view text) {
    if (pool.size() + text.size() > 0xFFFFFFFFu) throw std::length_error("comp_names: too many characters");
    const auto at = static_cast<std::uint32_t>(pool.size());
    pool.append(text);
    return at;
}

}  // namespace

CompNameIndex::CompNameIndex(const CellMap& cells, bool later) : map_(&cells), cells_(&cells) {
    if (!later) make();
}

void CompNameIndex::make() const {
    const CellMap& cells = *cells_;
    cells_ = nullptr;
    // Room reserved and never used is never touched; a vector that grows holds its old and
    // its new room at once.
    std::size_t id_chars = 0;
    for (const auto& entry : cells) id_chars += entry.first.size();
    names_.reserve(id_chars * 4);
    entries_.reserve(cells.size());
    bearers_.reserve(cells.size());
    // Half full at most once every name is in.
    bearer_slots_.assign(capacity_for((cells.size() + 1) * 2), kEmptySlot);
    std::int64_t label = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        label += kGap;
        const std::uint32_t at = it.position();
        add_entry(at, it->first);
        entries_[at].label = label;
        list(at, name_of(it->second));
    }
}

std::optional<std::string> CompNameIndex::name_of(const MergeCell& view) {
    auto name = view.name();
    // An empty name counts as none, so nameless cells never become bearers of "".
    if (name && name->empty()) name.reset();
    return name;
}

std::uint32_t CompNameIndex::find_entry(const CellMap& cells, const std::string& cell_id) const {
    const std::uint32_t at = cells.position_of(cell_id);
    return at != CellMap::npos && has_entry(at) ? at : kNone;
}

std::uint32_t CompNameIndex::removed_entry(const CellMap& cells, const std::string& cell_id) const {
    const std::uint32_t at = cells.last_removed();
    if (at == CellMap::npos || cells.holds(at) || !has_entry(at) || entries_[at].hash != hash_text(cell_id)) return kNone;
    return at;
}

std::uint32_t CompNameIndex::find_bearers(std::string_view name) const {
    const std::uint32_t h = hash_text(name);
    const std::size_t slot = slot_of(bearer_slots_, h, [&](std::uint32_t n) {
        const Bearers& b = bearers_[n];
        return b.hash == h && name_of(b) == name;
    });
    return slot == kNoSlot ? kNone : bearer_slots_[slot] - 1;
}

void CompNameIndex::add_entry(std::uint32_t at, const std::string& cell_id) const {
    if (at >= entries_.size()) entries_.resize(std::size_t{at} + 1);  // new ones hold no entry
    Entry& e = entries_[at];
    e.label = 0;
    e.hash = hash_text(cell_id);
    e.bearers = kNone;
    ++live_entries_;
}

void CompNameIndex::remove_entry(std::uint32_t at) const {
    entries_[at].bearers = kAbsent;
    --live_entries_;
}

void CompNameIndex::unlist(std::uint32_t n) const {
    Entry& entry = entries_[n];
    const std::uint32_t k = entry.bearers;
    if (k == kNone) return;
    entry.bearers = kNone;
    Bearers& b = bearers_[k];
    if (const auto more = more_.empty() ? more_.end() : more_.find(k); more != more_.end()) {
        more->second.erase(entry.label);
        if (!more->second.empty()) {
            b.entry = more->second.rbegin()->second;
            return;
        }
        more_.erase(more);
    } else if (b.entry != n) {
        return;
    }
    const std::size_t slot = slot_of(bearer_slots_, b.hash, [k](std::uint32_t m) { return m == k; });
    bearer_slots_[slot] = kRemovedSlot;
    b.entry = kFree;
    --live_bearers_;
    free_bearers_.push_back(k);
}

void CompNameIndex::attach(std::uint32_t n, std::uint32_t k) const {
    Entry& entry = entries_[n];
    entry.bearers = k;
    Bearers& b = bearers_[k];
    if (b.entry == kNone) {
        b.entry = n;
        return;
    }
    auto [more, first] = more_.try_emplace(k);
    if (first) more->second.emplace(entries_[b.entry].label, b.entry);
    more->second.emplace(entry.label, n);
    b.entry = more->second.rbegin()->second;  // the last bearer in the map's order
}

void CompNameIndex::list(std::uint32_t n, std::optional<std::string> name) const {
    if (!name) return;
    std::uint32_t k = find_bearers(*name);
    if (k == kNone) {
        make_room(bearer_slots_, bearer_slots_used_, live_bearers_, [this](std::uint32_t m) { return bearers_[m].hash; });
        Bearers fresh;
        fresh.name = Text{pooled(names_, *name), static_cast<std::uint32_t>(name->size())};
        fresh.hash = hash_text(*name);
        if (!free_bearers_.empty()) {
            k = free_bearers_.back();
            bearers_[k] = fresh;
            free_bearers_.pop_back();
        } else {
            if (bearers_.size() >= kFree) throw std::length_error("comp_names: too many names");
            k = static_cast<std::uint32_t>(bearers_.size());
            bearers_.push_back(fresh);
        }
        place(bearer_slots_, bearers_[k].hash, k);
        ++bearer_slots_used_;
        ++live_bearers_;
    }
    attach(n, k);
}

void CompNameIndex::relabel(const CellMap& cells) {
    // The bearers of every name are gathered anew in the map's order, under the new labels.
    more_.clear();
    for (Bearers& b : bearers_) {
        if (b.entry != kFree) b.entry = kNone;
    }
    std::int64_t label = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const std::uint32_t n = it.position();
        if (!has_entry(n)) continue;
        label += kGap;
        Entry& e = entries_[n];
        e.label = label;
        if (e.bearers != kNone) attach(n, e.bearers);
    }
}

std::optional<std::string> CompNameIndex::find(const std::string& name) const {
    ready();
    const std::uint32_t k = find_bearers(name);
    if (k == kNone) return std::nullopt;
    return map_->key_at(bearers_[k].entry);
}

void CompNameIndex::refresh(const CellMap& cells, const std::string& cell_id) {
    ready();
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) {
        if (const std::uint32_t n = removed_entry(cells, cell_id); n != kNone) {
            unlist(n);
            remove_entry(n);
        }
        return;
    }
    const std::uint32_t n = find_entry(cells, cell_id);
    if (n == kNone) throw AssertionError("comp_names: no position known for the cell id '" + cell_id + "'");
    auto name = name_of(*view);
    const std::uint32_t old = entries_[n].bearers;
    if ((old == kNone && !name) || (old != kNone && name && name_of(bearers_[old]) == *name)) return;
    unlist(n);
    list(n, std::move(name));
}

void CompNameIndex::placed_after(const CellMap& cells, const std::string& after, const std::string& cell_id) {
    ready();
    // A moved entry: the map gave it the place it freed (its old one), or else its old entry
    // is at the place the map freed last.
    const std::uint32_t at = cells.position_of(cell_id);
    if (at != CellMap::npos && has_entry(at)) {
        unlist(at);
        remove_entry(at);
    } else if (const std::uint32_t old = removed_entry(cells, cell_id); old != kNone) {
        unlist(old);
        remove_entry(old);
    }
    const std::uint32_t parent = find_entry(cells, after);
    if (parent == kNone) throw AssertionError("comp_names: no position known for the cell id '" + after + "'");
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) throw KeyError(cell_id);
    // The free labels: those between the parent's and the next entry's (a gap's after the last).
    const std::int64_t from = entries_[parent].label;
    std::int64_t to = from + kGap;
    if (const std::string* next = cells.key_after(cell_id)) {
        const std::uint32_t z = find_entry(cells, *next);
        if (z == kNone) throw AssertionError("comp_names: no position known for the cell id '" + *next + "'");
        to = entries_[z].label;
    }
    add_entry(at, cell_id);
    if (to - from < 2) {
        // No room left: the new entry gets its label with all the others.
        relabel(cells);
    } else {
        entries_[at].label = from + (to - from) / 2;
    }
    list(at, name_of(*view));
}

bool CompNameIndex::agrees_with(const CellMap& cells) const {
    ready();
    if (cells.size() != live_entries_) return false;
    NameMap rebuilt;
    const Entry* previous = nullptr;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const std::uint32_t n = it.position();
        if (!has_entry(n) || entries_[n].hash != hash_text(it->first)) return false;
        const Entry& entry = entries_[n];
        if (previous != nullptr && !(previous->label < entry.label)) return false;  // labels follow the order
        previous = &entry;
        if (const auto name = name_of(it->second)) rebuilt.assign(*name, it->first);
    }
    if (rebuilt.size() != live_bearers_) return false;
    for (const auto& [name, id] : rebuilt) {
        if (find(name) != id) return false;
    }
    return true;
}

OLVEX_END_NAMESPACE
