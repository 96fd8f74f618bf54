#include "both_changed.hpp"

#include <algorithm>

#include "merge_record.hpp"
#include "comp_name_index.hpp"
#include "in_process_merge.hpp"
#include "policy.hpp"
#include "take_incoming.hpp"
#include "source_merge.hpp"
#include "source_merges.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

bool named(const MergeCell& view) {
    const auto name = view.name();
    return name && !name->empty();
}

}  // namespace

std::optional<Conflict> source_conflict(const SourceConflicts& conflicts, const std::string& cell_id, std::string name,
                                        std::optional<Side> favor) {
    if (conflicts.regions == 0 && !conflicts.refused) return std::nullopt;
    const ConflictKind kind = conflicts.refused ? ConflictKind::SourceUnmerged : ConflictKind::SourceRegion;
    return conflict_for(kind, cell_id, std::move(name), conflicts.decided ? favor : std::nullopt, Side::Incoming,
                        !conflicts.refused);
}

namespace {

// The merged cell's source becomes the three-way merge of the current, the ancestor's and the
// incoming source. The texts are checked here; where git's result is known without running it,
// it is written at once, otherwise git runs with the merges under way, if there are any, and
// its result goes into this cell object when they are applied.
void merge_sources(MergeState& state, const std::string& cell_id) {
    const Value current = view_at(state.current_cells, cell_id).source();
    const Value base = view_at(state.base_cells, cell_id).source();
    const Value incoming = view_at(state.incoming_cells, cell_id).source();
    SourceTexts texts = source_texts(current, base, incoming, state.current_label, state.incoming_label);
    texts.base_name = state.base_label;
    MergeCell& merged = view_at(state.merged_cells, cell_id);
    CellRef cell = cell_ref(cell_id, merged);
    state.result.merged_sources.push_back(cell);
    if (auto lines = source_merge_shortcut(texts)) {
        merged.set_source(source_lines(std::move(*lines)));
        return;
    }
    texts.favor = cell_decision(state, cell_id);
    if (state.source_merges != nullptr) {
        const std::optional<Side> favor = texts.favor;
        state.source_merges->add(merged, std::move(texts));
        state.pending_regions.push_back({state.result.conflicts.size(), std::move(cell), favor});
        return;
    }
    MergedSource result = merge_source_texts(state.g, texts, state.in_process);
    merged.set_source(source_lines(std::move(result.lines)));
    if (auto conflict = source_conflict(result.conflicts, cell_id, std::move(cell.name), texts.favor)) {
        state.result.conflicts.push_back(std::move(*conflict));
    }
}

// Adds each comment that the incoming branch added and the merged cell lacks.
void add_incoming_comments(MergeState& state, const std::string& cell_id, const CellDifference& diff,
                           const CellDifference::Map& canvas_change) {
    const CellDifference::Map::Entry* comments = canvas_change.find("comments");
    if (comments == nullptr) return;
    MergeCell& merged = view_at(state.merged_cells, cell_id);
    for (const Value& incoming_comment : diff.added_items(*comments, "comments")) {
        const Value present = merged.comments();
        const json::Array& known = present.as_array("comments");
        if (std::none_of(known.begin(), known.end(), [&](const Value& c) { return c == incoming_comment; })) {
            merged.add_comment(incoming_comment);
        }
    }
}

// Puts `cell` under `key` directly after the entry `after`, as rebuilding the map from its
// entries with the new one spliced in would: a key that is already there keeps its first
// position, so a fresh identity equal to an earlier key takes that entry's place, and one
// equal to a later key moves that entry (with its own value) to directly after `after`.
// Returns whether the entry `key` now sits directly after `after` (else it kept its place).
bool place_after(CellMap& cells, const std::string& after, const std::string& key, MergeCell cell) {
    if (!cells.contains(key)) {
        cells.insert_after(after, key, std::move(cell));
        return true;
    }
    bool earlier = false;
    for (const auto& entry : cells) {
        if (entry.first == key) {
            earlier = true;
            break;
        }
        if (entry.first == after) break;
    }
    if (earlier) {
        cells.assign(key, std::move(cell));
        return false;
    }
    MergeCell later = *cells.find(key);
    cells.insert_after(after, key, std::move(later));
    return true;
}

// The incoming version goes into a second cell with fresh identities, directly after the
// current one; when both versions bear a name, both are marked. A decision for a side keeps
// one cell, under the cell's own ids: the current version as it is, or the incoming version
// in its place.
void split_off(MergeState& state, const std::string& cell_id, bool both_named) {
    if (const std::optional<Side> decision = cell_decision(state, cell_id)) {
        const MergeCell& incoming_view = view_at(state.incoming_cells, cell_id);
        Conflict conflict = decided_conflict(ConflictKind::SplitOff, cell_id,
                                             unmarked_name(view_at(state.merged_cells, cell_id)), *decision);
        conflict.other_name = unmarked_name(incoming_view);
        state.result.conflicts.push_back(std::move(conflict));
        if (*decision == Side::Incoming) take_incoming_version(state, cell_id, incoming_view, false);
        return;
    }
    MergeCell new_cell = incoming_copy(view_at(state.incoming_cells, cell_id));
    new_cell.set_weft_id(state.new_id());
    new_cell.set_cell_id(state.new_id());
    MergeCell& current = view_at(state.merged_cells, cell_id);
    const std::string key = new_cell.weft_id().value_or("");
    Conflict conflict = cell_conflict(ConflictKind::SplitOff, cell_id, unmarked_name(current), Side::Incoming, both_named);
    conflict.other_cell_id = key;
    conflict.other_name = unmarked_name(new_cell);
    state.result.split_off.push_back(CellRef{key, conflict.other_name});
    state.result.conflicts.push_back(std::move(conflict));
    if (both_named) {
        current.add_conflict_mark();
        new_cell.add_conflict_mark();
    }
    const bool moved = place_after(state.merged_cells, cell_id, key, std::move(new_cell));
    if (CompNameIndex* names = state.comp_name_index) {
        names->refresh(state.merged_cells, cell_id);
        if (moved) {
            names->placed_after(state.merged_cells, cell_id, key);
        } else {
            names->refresh(state.merged_cells, key);
        }
    }
}

}  // namespace

void merge_both_changed(MergeState& state, const std::string& cell_id, const CellDifference& incoming_cell_diff) {
    const bool current_named = named(view_at(state.current_cells, cell_id));
    const bool incoming_named = named(view_at(state.incoming_cells, cell_id));
    const bool source_changed = incoming_cell_diff.contains("source");

    const CellDifference::Map* metadata = incoming_cell_diff.nested(incoming_cell_diff.root(), "metadata");
    const CellDifference::Map::Entry* canvas_entry = metadata != nullptr ? metadata->find("canvas") : nullptr;

    if (canvas_entry == nullptr) {
        if (current_named != incoming_named) {
            split_off(state, cell_id, false);
        } else {
            merge_sources(state, cell_id);
        }
        return;
    }

    // A canvas entry that holds a value (a canvas that is not an object) is some other change.
    const CellDifference::Map* canvas_change = incoming_cell_diff.nested(*metadata, "canvas");
    if (canvas_change != nullptr && canvas_change->keys_within({"headerColor"})) {
        if (source_changed) merge_sources(state, cell_id);
    } else if (canvas_change != nullptr && canvas_change->keys_within({"comments", "headerColor"})) {
        add_incoming_comments(state, cell_id, incoming_cell_diff, *canvas_change);
        if (source_changed) merge_sources(state, cell_id);
    } else if (!current_named && !incoming_named) {
        merge_sources(state, cell_id);
    } else {
        split_off(state, cell_id, current_named && incoming_named);
    }
}

OLVEX_END_NAMESPACE
