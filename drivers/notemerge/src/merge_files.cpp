// The spine of the three-way merge: read, build the cell maps, run the steps in order, assemble
// and write. Everything happens in memory; the current file is replaced only at the very end.
#include <sys/stat.h>

#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/notemerge/merge.hpp"
#include "merge_state.hpp"
#include "write_result.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

// git hands the driver regular files. Anything else is refused before it is opened: a FIFO
// would block the read for ever, a device could feed it without end.
json::Value read_notebook(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        throw SystemError(path + ": cannot read: not a regular file");
    }
    return json::read_file(path);
}

CellMap cells_of(const json::Value& document, std::string_view file_type, const std::string& path) {
    try {
        return build_cell_map(document, file_type);
    } catch (Error& e) {
        e.add_context(path);
        throw;
    }
}

// Whether `document` holds a parameter list of the layout that the parameter merge reads.
bool parameters_readable(const json::Value& document) {
    const json::Value* at = &document;
    for (const char* key : {"metadata", "canvas", "parameters"}) {
        if (!at->is_object()) return false;
        at = at->as_object().find(key);
        if (at == nullptr) return false;
    }
    if (!at->is_array()) return false;
    for (const json::Value& parameter : at->as_array()) {
        if (!parameter.is_object()) return false;
        const json::Value* name = parameter.as_object().find("name");
        if (name == nullptr || name->is_container()) return false;
    }
    return true;
}

// The parameter merge reads all three documents; a failure names the first file whose
// parameter list it cannot read.
void merge_parameters_of(MergeState& state, const std::string& base_file_path,
                         const std::string& current_file_path, const std::string& incoming_file_path) {
    try {
        merge_parameters(state);
    } catch (Error& e) {
        const std::pair<const json::Value*, const std::string*> versions[] = {
            {&state.current, &current_file_path}, {&state.base, &base_file_path}, {&state.incoming, &incoming_file_path}};
        for (const auto& [document, path] : versions) {
            if (!parameters_readable(*document)) {
                e.add_context(*path);
                break;
            }
        }
        throw;
    }
}

}  // namespace

namespace {

// The steps after reading, shared by both entries. `paths` name the versions in errors.
MergeResult merge_state(MergeState& state, const std::string& file_path, const MergeOptions& options,
                        const std::string& base_name, const std::string& current_name,
                        const std::string& incoming_name) {
    state.current_cells = cells_of(state.current, MergeCell::CURRENT, current_name);
    state.merged_cells = cells_of(state.current, MergeCell::CURRENT, current_name);
    state.base_cells = cells_of(state.base, MergeCell::BASE, base_name);
    state.incoming_cells = cells_of(state.incoming, MergeCell::INCOMING, incoming_name);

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
    merge_parameters_of(state, base_name, current_name, incoming_name);

    MergeResult result;
    result.merged = assemble_merged(state);
    return result;
}

}  // namespace

MergeResult merge_documents(json::Value base, json::Value current, json::Value incoming,
                            const std::string& file_path, const MergeOptions& options) {
    MergeState state;
    state.current = std::move(current);
    state.base = std::move(base);
    state.incoming = std::move(incoming);
    return merge_state(state, file_path, options, "base", "current", "incoming");
}

MergeResult merge_files(const std::string& base_file_path, const std::string& current_file_path,
                        const std::string& incoming_file_path, const std::string& file_path,
                        const MergeOptions& options) {
    MergeState state;
    state.current = read_notebook(current_file_path);
    state.base = read_notebook(base_file_path);
    state.incoming = read_notebook(incoming_file_path);

    MergeResult result = merge_state(state, file_path, options, base_file_path, current_file_path, incoming_file_path);
    replace_file(current_file_path, result.merged);
    return result;
}

OLVEX_END_NAMESPACE
