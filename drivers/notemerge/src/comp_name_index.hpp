// CompNameIndex: the component-name map (name -> the cell id of the last entry of merged_cells
// that bears the name) kept up to date entry by entry, so that every lookup gives what a full
// rebuild from merged_cells at that moment would give, at constant cost per change.
//
// The order of merged_cells is mirrored by integer labels that grow along the map. Each entry
// also keeps the end of the free room after its label: an entry put directly after another
// takes the middle of that room, and when no room is left all entries are labelled anew from
// the map (rare: it takes some thirty insertions after one another at one place). Labels never
// change otherwise, so removals cost nothing either.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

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
    // The cells of one name, by label; the first bearer inline, since most names have one.
    struct Bearers {
        std::int64_t label = 0;
        const std::string* cell_id = nullptr;
        std::unique_ptr<std::map<std::int64_t, const std::string*>> more;  // all bearers, once there are two
    };
    struct Entry {
        std::int64_t label = 0;
        std::int64_t room = 0;              // labels in (label, room) are free
        const std::string* name = nullptr;  // a key of bearers_, or none
    };

    static std::optional<std::string> name_of(const MergeCell& view);
    void make() const;     // reads cells_, once
    void ready() const {
        if (cells_ != nullptr) make();
    }
    void unlist(const std::string& cell_id, Entry& entry) const;
    void list(const std::string& cell_id, Entry& entry, std::optional<std::string> name) const;
    void relabel(const CellMap& cells);

    mutable const CellMap* cells_;  // the map to read at the first use; none once read
    mutable std::unordered_map<std::string, Entry> entries_;
    mutable std::unordered_map<std::string, Bearers> bearers_;
};

OLVEX_END_NAMESPACE
