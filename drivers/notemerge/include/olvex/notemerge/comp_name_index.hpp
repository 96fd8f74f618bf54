// CompNameIndex: the component-name map (name -> the cell id of the last entry of merged_cells
// that bears the name) kept up to date entry by entry, so that every lookup gives what a full
// rebuild from merged_cells at that moment would give, at constant cost per change.
//
// The order of merged_cells is mirrored by labels: an entry's label is a path in a tree whose
// preorder is the map's order. The entries of the first build are the root's children in
// order; an entry put directly after another becomes that one's newest, hence first, child.
// Labels never change while their entry stays, so removals cost nothing either.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "olvex/notemerge/merge_state.hpp"

namespace olvex {

class CompNameIndex {
public:
    /// Over the entries of `cells`, in their order.
    explicit CompNameIndex(const CellMap& cells);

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
    using Label = std::vector<std::int64_t>;
    struct Entry {
        Label label;
        std::optional<std::string> name;  // a non-empty name, or none
        std::int64_t children = 0;        // entries ever put directly after this one
    };

    static std::optional<std::string> name_of(const MergeCell& view);
    void unlist(const std::string& cell_id, const Entry& entry);
    void list(const std::string& cell_id, const Entry& entry);

    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, std::map<Label, std::string>> bearers_;  // name -> label -> cell id
};

}  // namespace olvex
