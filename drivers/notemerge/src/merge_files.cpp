// The spine of the three-way merge: read, build the cell maps, run the steps in order, assemble
// and write. Everything happens in memory; the current file is replaced only at the very end.
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/notemerge/merge_state.hpp"
#include "write_result.hpp"

namespace olvex {

namespace {

CellMap cells_of(const json::Value& document, std::string_view file_type, const std::string& path) {
    try {
        return build_cell_map(document, file_type);
    } catch (Error& e) {
        e.add_context(path);
        throw;
    }
}

}  // namespace

void merge_files(const std::string& base_file_path, const std::string& current_file_path,
                 const std::string& incoming_file_path, const std::string& file_path,
                 const MergeOptions& options) {
    MergeState state;
    state.current = json::read_file(current_file_path);
    state.base = json::read_file(base_file_path);
    state.incoming = json::read_file(incoming_file_path);

    state.current_cells = cells_of(state.current, MergeCell::CURRENT, current_file_path);
    state.merged_cells = cells_of(state.current, MergeCell::CURRENT, current_file_path);
    state.base_cells = cells_of(state.base, MergeCell::BASE, base_file_path);
    state.incoming_cells = cells_of(state.incoming, MergeCell::INCOMING, incoming_file_path);

    state.file_path = file_path;
    state.current_label = file_path + "-current";
    state.incoming_label = file_path + "-incoming";
    state.new_id = options.new_id ? options.new_id : IdSource(random_uuid4);

    merge_removed_cells(state);
    rebuild_comp_names(state);
    merge_added_cells(state);
    state.g = GitRunner();
    merge_kept_cells(state);
    clean_up_parents(state);
    merge_parameters(state);

    const json::Value merged = assemble_merged(state);
    replace_file(current_file_path, merged);
}

}  // namespace olvex
