// CompNameIndex: the component-name map (name -> the cell id of the last entry of merged_cells
// that bears the name) kept up to date entry by entry, so that every lookup gives what a full
// rebuild from merged_cells at that moment would give, at constant cost per change.
//
// The order of merged_cells is mirrored by integer labels that grow along the map. The labels
// between an entry's and the next entry's are free: an entry put directly after another takes
// the middle of that room, and when no room is left all entries are labelled anew from the map
// (rare: it takes some thirty insertions after one another at one place). Labels never change
// otherwise, so removals cost nothing either.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

class CompNameIndex {
public:
    /// Over the entries of `cells`, in their order. Made `later`, the index reads the map at
    /// its first use instead (changes before then need no telling); the caller knows that
    /// reading the names then cannot fail where reading them now would not.
    explicit CompNameIndex(const CellMap& cells, bool later = false);

    /// The cell id that comp_names rebuilt from the map now would give for `name`.
    std::optional<std::string> find(const std::string& name) const;

    /// Re-reads the name of the entry `cell_id`, which keeps its position; forgets the entry
    /// when `cells` no longer has it.
    void refresh(const CellMap& cells, const std::string& cell_id);

    /// The entry `cell_id` now sits directly after the entry `after` (newly, or moved there).
    void placed_after(const CellMap& cells, const std::string& after, const std::string& cell_id);

    /// Whether every lookup agrees with comp_names rebuilt from `cells`, and the index knows
    /// exactly the entries of `cells`: a check for tests and debug builds.
    bool agrees_with(const CellMap& cells) const;

private:
    // The entries lie in a vector by their positions in the map (OrderedMap::position_of), the
    // names in a pool of characters, each known by its place and size, and the names' bearers
    // in a vector of records found by hash through a table of record numbers: a named entry
    // costs about 60 bytes and no allocation of its own, where two node hash maps with a copied
    // text for each key cost about 200. An entry removed from the map is found at the place the
    // map freed last (its refresh comes right after the removal, before anything is added).
    struct Text {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    struct Entry {
        std::int64_t label = 0;
        std::uint32_t hash = 0;           // of the id
        std::uint32_t bearers = kAbsent;  // the record of its name's bearers, none, or no entry here
    };
    // The cells of one name: the last bearer inline, all of them by label in more_ once there
    // are two (most names have one).
    struct Bearers {
        Text name;                        // in names_
        std::uint32_t hash = 0;           // of the name
        std::uint32_t entry = kNone;      // the last bearer's entry (its label is the entry's); kFree for a free record
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFree = kNone - 1;
    static constexpr std::uint32_t kAbsent = kNone - 1;  // in Entry::bearers: no entry at the position

    static std::optional<std::string> name_of(const MergeCell& view);
    void make() const;     // reads cells_, once
    void ready() const {
        if (cells_ != nullptr) make();
    }
    std::string_view name_of(const Bearers& b) const noexcept { return {names_.data() + b.name.at, b.name.size}; }
    bool has_entry(std::uint32_t at) const noexcept { return at < entries_.size() && entries_[at].bearers != kAbsent; }
    std::uint32_t find_entry(const CellMap& cells, const std::string& cell_id) const;  // its position, or kNone
    std::uint32_t find_bearers(std::string_view name) const;
    void add_entry(std::uint32_t at, const std::string& cell_id) const;  // labelled by the caller
    void remove_entry(std::uint32_t at) const;
    // The entry of `cell_id` that the map has just removed, at the place it freed last, or kNone.
    std::uint32_t removed_entry(const CellMap& cells, const std::string& cell_id) const;
    void unlist(std::uint32_t entry) const;
    void list(std::uint32_t entry, std::optional<std::string> name) const;
    void attach(std::uint32_t entry, std::uint32_t bearers) const;  // the entry's label among the name's bearers
    void relabel(const CellMap& cells);

    const CellMap* map_;            // the map the index follows
    mutable const CellMap* cells_;  // the map to read at the first use; none once read
    mutable std::string names_;
    mutable std::vector<Entry> entries_;
    mutable std::vector<Bearers> bearers_;
    mutable std::vector<std::uint32_t> free_bearers_;
    // The bearers' entries by label of each name that has two or more, by its record.
    mutable std::unordered_map<std::uint32_t, std::map<std::int64_t, std::uint32_t>> more_;
    // Record number + 1 by hash, open addressing: 0 empty, kNone a removed record's slot.
    mutable std::vector<std::uint32_t> bearer_slots_;
    mutable std::size_t bearer_slots_used_ = 0;  // slots not empty
    mutable std::size_t live_entries_ = 0, live_bearers_ = 0;
};

OLVEX_END_NAMESPACE
