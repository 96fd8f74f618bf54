// Merge steps that are still to come: until they land, the current version's cells and
// parameters pass through unchanged.
#include "olvex/notemerge/merge_state.hpp"

namespace olvex {

void merge_removed_cells(MergeState&) {}
void merge_added_cells(MergeState&) {}
void merge_kept_cells(MergeState&) {}

void merge_parameters(MergeState& state) {
    const json::Value& canvas = state.current.as_object().at("metadata").as_object("metadata").at("canvas");
    for (const json::Value& p : canvas.as_object("canvas").at("parameters").as_array("parameters")) {
        state.merged_parameters.assign(json::Key(p.as_object("parameter").at("name"), "name"), p);
    }
}

}  // namespace olvex
