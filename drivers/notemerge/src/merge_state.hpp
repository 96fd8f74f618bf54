// MergeState: everything one merge_files call works on, shared by the merge steps. Each step is
// a function over it, in a file of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/key.hpp"
#include "olvex/json/value.hpp"
#include "git_runner.hpp"
#include "olvex/notemerge/identities.hpp"
#include "olvex/notemerge/merge.hpp"
#include "cell_table.hpp"
#include "merge_cell.hpp"
#include "name_snapshot.hpp"
#include "taken_cells.hpp"
#include "ordered_map.hpp"

OLVEX_BEGIN_NAMESPACE

class SourceMerges;
class InProcessMerge;
class CompNameIndex;

/// Cell id -> view, in notebook order.
using CellMap = OrderedMap<std::string, MergeCell>;
/// Component name -> cell id.
using NameMap = OrderedMap<std::string, std::string>;
/// Parameter name -> parameter object.
using ParameterMap = OrderedMap<json::Key, json::Value, json::Key::Hash>;

struct MergeState {
    json::Value current, base, incoming;
    CellTable current_cells;   // version kind "current"
    CellMap merged_cells;      // the result under construction, over the current cell objects
    CellTable base_cells;      // version kind "base"
    CellTable incoming_cells;  // version kind "incoming"
    NameSnapshot comp_names;  // as the added cells read it
    bool comp_names_made = false;  // comp_names rebuilt since the cell maps were read
    // Every canvas name of the current and the incoming version is absent, null or a text, as
    // the reading found: no name map can fail, so each may wait until it is needed.
    bool names_are_texts = false;
    // The three documents were read apart (merge_files): no node is shared between them, so
    // each may be changed on a thread of its own while no other thread touches it.
    bool trees_apart = false;
    GitRunner g;
    ParameterMap merged_parameters;
    std::string file_path;      // the work-tree path, for conflict labels only
    std::string current_label;  // file_path + "-current"
    std::string incoming_label; // file_path + "-incoming"
    std::string base_label;     // file_path + "-base", which a diff3 conflict style shows
    IdSource new_id;
    InProcessMerge* in_process = nullptr;  // source merges in the process where it can; none: all through git

    // Conflicts to decide instead of marking.
    ConflictPolicy policy;
    // Source merges under way at once (MergeOptions::workers).
    unsigned workers = 0;
    // Cells that a decision left out, each with the cell that bears its name instead: parent
    // links to the first lead to the second.
    NameMap redirects;

    // What the steps did, filled in as they go; `merged` is set at the end.
    MergeResult result;
    // Source merges that run in the pool: whether their cells hold conflict regions is known
    // only once they have run, so each keeps the place in result.conflicts where its conflict
    // goes (the number of conflicts met before it).
    struct PendingRegion {
        std::size_t position;
        CellRef cell;
        std::optional<Side> favor;
    };
    std::vector<PendingRegion> pending_regions;

    // While the kept cells are merged: the source merges under way (none: each runs at once),
    // comp_names as kept up to date (none: rebuilt where it is read), the cells taken from the
    // incoming version, put in result.taken when the visits are done (none: at once), and
    // whether every lookup checks the kept map against a rebuild (AssertionError when they
    // differ).
    SourceMerges* source_merges = nullptr;
    CompNameIndex* comp_name_index = nullptr;
    TakenCells* taken_cells = nullptr;
    // The cells the kept cells' visits took, listed in result.taken by list_taken_cells once
    // the later steps' room is let go too.
    TakenCells taken_later;
    bool check_comp_names = false;
};

/// The cell map of `document`'s "cells", in array order; a repeated cell id keeps the earlier
/// position and takes the later cell. With `names_are_texts`, also whether the canvas name of
/// every cell of the map is absent, null or a text.
CellMap build_cell_map(const json::Value& document, std::string_view file_type, bool* names_are_texts = nullptr);
/// The same entries as build_cell_map, in the table of a version as read.
CellTable build_cell_table(const json::Value& document, std::string_view file_type, bool* names_are_texts = nullptr);

/// Rebuilds comp_names from merged_cells: every non-empty name maps to its cell id, a later
/// cell of the same name winning.
void rebuild_comp_names(MergeState& state);

/// A new MergeCell of kind "incoming" over a one-level copy of `cell`'s object.
MergeCell incoming_copy(const MergeCell& cell);


// The merge steps, in the order merge_files runs them.
void merge_removed_cells(MergeState& state);  // cells the current version removed
void merge_added_cells(MergeState& state);    // cells the incoming version added
void merge_kept_cells(MergeState& state);     // cells the current version kept
void list_taken_cells(MergeState& state);     // the kept cells taken from the incoming version, into result.taken
void redirect_parents(MergeState& state);     // links to cells a decision left out, to their stand-ins
void clean_up_parents(MergeState& state);     // parents cut down to named cells of the result
void merge_parameters(MergeState& state);     // produces merged_parameters

/// The assembled result: a one-level copy of `current` with the merged cells and parameters.
json::Value assemble_merged(MergeState& state);

OLVEX_END_NAMESPACE
