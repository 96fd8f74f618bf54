/*
 * Settles a name clash for the incoming cell: the current cell holding the name is renamed or
 * leaves the merged map.
 */
#include "name_clash.hpp"

#include "merge_record.hpp"
#include "view_at.hpp"

OLVEX_BEGIN_NAMESPACE

bool yield_name(MergeState& state, const std::string& cell_id, const std::string& twin) {
    MergeCell& other = view_at(state.merged_cells, twin);
    if (other.file_type() == MergeCell::INCOMING) return false;
    const MergeCell* incoming_version = state.incoming_cells.find(twin);
    if (incoming_version == nullptr) {
        // `other` refers to the erased entry and must not be used after this.
        state.merged_cells.erase(twin);
        state.redirects.assign(twin, cell_id);
        return true;
    }
    const std::string incoming_name = unmarked_name(*incoming_version);
    // Names that differ only in conflict marks count as equal, so the marks stay.
    if (incoming_name != unmarked_name(other)) other.set_name(incoming_name);
    return false;
}

OLVEX_END_NAMESPACE
