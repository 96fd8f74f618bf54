// The spine of the three-way merge: read, build the cell maps, run the steps in order, assemble
// and write. Everything happens in memory; the current file is replaced only at the very end.
#include <sys/stat.h>

#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "cleanup.hpp"
#include "exit_memory.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/layout.hpp"
#include "olvex/json/reader.hpp"
#include "in_process_merge.hpp"
#include "olvex/notemerge/merge.hpp"
#include "merge_state.hpp"
#include "process_heap.hpp"
#include "versions.hpp"
#include "write_result.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

// What errors call the three versions: the name in front of each ("nb.ipynb: ancestor
// version: ...").
struct VersionNames {
    std::string ancestor, current, incoming;

    const std::string& of(Version v) const {
        return v == Version::Ancestor ? ancestor : v == Version::Current ? current : incoming;
    }
};

// Runs `step`; an error it throws gets `context` in front.
template <typename Step>
auto named(const std::string& context, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (Error& e) {
        if (!context.empty()) e.add_context(context);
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

// The parameter merge reads all three documents; a failure names the first version (in the
// order of reading) whose parameter list it cannot read, or else the file.
void merge_parameters_of(MergeState& state, const VersionNames& names, const std::string& file_name) {
    try {
        merge_parameters(state);
    } catch (Error& e) {
        const std::pair<const json::Value*, Version> versions[] = {
            {&state.current, Version::Current}, {&state.base, Version::Ancestor}, {&state.incoming, Version::Incoming}};
        for (const auto& [document, version] : versions) {
            if (!parameters_readable(*document)) {
                e.add_context(version_context(version, names.of(version)));
                throw;
            }
        }
        if (!file_name.empty()) e.add_context(file_name);
        throw;
    }
}

// A version's document with its cell map, which the thread that read the document builds
// while the other versions are still read. A failure to build the map waits until the merge
// comes to it, so that errors come in the order of reading and mapping the versions in turn.
struct TakenVersion {
    json::Value document;
    CellTable cells;
    CellMap result;  // the current version's: the result's map as it starts, a copy of `cells`
    std::exception_ptr cells_error;
    bool names_are_texts = false;  // build_cell_table's
};

// The cell map of `document`, its errors named after the version.
CellTable cells_of(const json::Value& document, Version version, const VersionNames& names, bool* names_are_texts) {
    const std::string_view file_type = version == Version::Ancestor ? MergeCell::BASE
                                       : version == Version::Current ? MergeCell::CURRENT
                                                                     : MergeCell::INCOMING;
    return named(version_context(version, names.of(version)),
                 [&] { return build_cell_table(document, file_type, names_are_texts); });
}

// `version` with its cell map, a failure to build it kept.
TakenVersion with_cells(json::Value document, Version version, const VersionNames& names) {
    TakenVersion taken;
    taken.document = std::move(document);
    try {
        taken.cells = cells_of(taken.document, version, names, &taken.names_are_texts);
        if (version == Version::Current) taken.result = ordered_cells(taken.cells);
    } catch (...) {
        taken.cells_error = std::current_exception();
    }
    return taken;
}

// Takes the three versions into `state`, throwing the first failure to map one: the current
// version's, then the ancestor's, then the incoming one's. The result starts as the current
// version's map.
void take_versions(MergeState& state, TakenVersion current, TakenVersion base, TakenVersion incoming) {
    for (const TakenVersion* v : {&current, &base, &incoming}) {
        if (v->cells_error) std::rethrow_exception(v->cells_error);
    }
    state.names_are_texts = current.names_are_texts && incoming.names_are_texts;
    state.current = std::move(current.document);
    state.base = std::move(base.document);
    state.incoming = std::move(incoming.document);
    state.merged_cells = std::move(current.result);
    state.current_cells = std::move(current.cells);
    state.base_cells = std::move(base.cells);
    state.incoming_cells = std::move(incoming.cells);
}

// The steps after reading and mapping the versions, shared by both entries. Errors about one
// version name it after `names`; the others get `file_name` in front.
MergeResult merge_state(MergeState& state, const std::string& file_path, const MergeOptions& options,
                        const VersionNames& names, const std::string& file_name) {
    state.file_path = file_path;
    state.current_label = file_path + "-current";
    state.incoming_label = file_path + "-incoming";
    state.base_label = file_path + "-base";
    state.new_id = options.new_id ? options.new_id : IdSource(random_uuid4);
    state.policy = options.policy;
    state.workers = options.workers;

    named(file_name, [&] {
        merge_removed_cells(state);
        // The names are read here where reading them may fail, as they were always read here;
        // else where the added cells first need them.
        if (!state.names_are_texts) rebuild_comp_names(state);
        merge_added_cells(state);
        state.comp_names = NameSnapshot();  // read by the added cells alone: its room goes before the kept cells' index
        state.g = GitRunner();
        if (state.in_process != nullptr && sources_both_changed(state) >= kWorthPreparing) state.in_process->prepare();
        merge_kept_cells(state);
        redirect_parents(state);
        clean_up_parents(state);
        list_taken_cells(state);
    });
    merge_parameters_of(state, names, file_name);

    state.result.merged = named(file_name, [&] { return assemble_merged(state); });
    return std::move(state.result);
}

// One version read from its file. With the layout check, anything that keeps it from being
// a pipeline notebook the merge reads (bytes that are not JSON included) is a LayoutError;
// a file that cannot be read stays a SystemError. With `file_layout`, the layout the file's
// bytes were written in is recognised too.
json::Value read_version(const std::string& path, Version version, const std::string& name, bool layout,
                         std::optional<json::Layout>* file_layout = nullptr) {
    const std::string context = version_context(version, name);
    const InputKind kind = version == Version::Current ? InputKind::Written : InputKind::ReadOnly;
    const InputBytes bytes = named(context, [&] { return read_input(path, kind); });
    try {
        // The layout first: the whole text is walked before the reader gives a mapping's pages back.
        std::optional<json::Layout> found;
        if (file_layout != nullptr) found = json::detect_layout(bytes.view());
        json::Value document = parse_version(bytes, version);
        if (file_layout != nullptr) *file_layout = found;
        return document;
    } catch (Error& e) {
        if (layout) {
            LayoutError refused(version_name(version), std::string("not JSON: ") + e.what());
            if (!name.empty()) refused.add_context(name);
            throw refused;
        }
        e.add_context(context);
        throw;
    }
}

// One version read on a thread of its own where its file is a regular one and a thread can
// be had, or else in the calling thread when take() is called (a FIFO is read only when its
// turn comes, as reading the versions in turn would read it, and not at all after a failure).
class VersionRead {
public:
    template <typename Read>
    VersionRead(const std::string& path, Read read) : read_(std::move(read)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        // The thread keeps the signals blocked that the merge command handles, so that their
        // handlers run on the thread that installed them (cleanup.hpp).
        sigset_t old;
        cleanup::block_signals(&old);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: read in turn instead.
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    ~VersionRead() { wait(); }
    VersionRead(const VersionRead&) = delete;
    VersionRead& operator=(const VersionRead&) = delete;

    // Waits for the thread's read, if there is one.
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    // The version read, read now where there was no thread; rethrows the read's failure.
    TakenVersion take() {
        wait();
        if (!done_) run();
        if (error_) std::rethrow_exception(error_);
        return std::move(document_);
    }

private:
    void run() {
        done_ = true;
        try {
            document_ = read_();
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    std::function<TakenVersion()> read_;
    TakenVersion document_;
    std::exception_ptr error_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

MergeResult merge_documents(json::Value base, json::Value current, json::Value incoming,
                            const std::string& file_path, const MergeOptions& options) {
    MergeState state;
    const auto in_process = in_process_merge_for(options);
    state.in_process = in_process.get();
    if (base.is_null()) base = empty_notebook();
    const VersionNames names{file_path, file_path, file_path};
    if (options.check_layout) {
        named(file_path, [&] {
            check_layout(current, Version::Current);
            check_layout(base, Version::Ancestor);
            check_layout(incoming, Version::Incoming);
        });
    }
    TakenVersion taken_current = with_cells(std::move(current), Version::Current, names);
    TakenVersion taken_base = with_cells(std::move(base), Version::Ancestor, names);
    TakenVersion taken_incoming = with_cells(std::move(incoming), Version::Incoming, names);
    take_versions(state, std::move(taken_current), std::move(taken_base), std::move(taken_incoming));
    return merge_state(state, file_path, options, names, file_path);
}

MergeResult merge_files(const std::string& base_file_path, const std::string& current_file_path,
                        const std::string& incoming_file_path, const std::string& file_path,
                        const MergeOptions& options) {
    // git's three files are temporary ones; the work-tree path is what a person knows the
    // notebook by. Called on files of their own (file_path the current file, or empty), each
    // is named by its own path.
    const bool work_tree_name = !file_path.empty() && file_path != current_file_path;
    const VersionNames names = work_tree_name ? VersionNames{file_path, file_path, file_path}
                                              : VersionNames{base_file_path, current_file_path, incoming_file_path};
    const std::string file_name = work_tree_name ? file_path : std::string();

    // On the heap, so that a program that ends right after the merge can leave it to the exit.
    auto owned = std::make_unique<MergeState>();
    MergeState& state = *owned;
    const auto in_process = in_process_merge_for(options);
    state.in_process = in_process.get();
    std::optional<json::Layout> layout;  // the current file's, with keep_layout
    const auto read = [&](const std::string& path, Version version) {
        std::optional<json::Layout>* wanted = version == Version::Current && options.keep_layout ? &layout : nullptr;
        json::Value document = read_version(path, version, names.of(version), options.check_layout, wanted);
        if (options.check_layout) named(names.of(version), [&] { check_layout(document, version); });
        return with_cells(std::move(document), version, names);
    };
    // The ancestor and the incoming version are read and mapped on threads of their own while
    // this one reads and maps the current version; a failure is reported as reading them in
    // turn would report it: the current version's first, then the ancestor's, then the
    // incoming one's.
    VersionRead base_read(base_file_path, [&] { return read(base_file_path, Version::Ancestor); });
    VersionRead incoming_read(incoming_file_path, [&] { return read(incoming_file_path, Version::Incoming); });
    std::exception_ptr current_error;
    TakenVersion current;
    try {
        current = read(current_file_path, Version::Current);
    } catch (...) {
        current_error = std::current_exception();
    }
    base_read.wait();
    incoming_read.wait();
    process_heap::versions_read();
    if (current_error) std::rethrow_exception(current_error);
    TakenVersion base = base_read.take();
    TakenVersion incoming = incoming_read.take();
    take_versions(state, std::move(current), std::move(base), std::move(incoming));
    state.trees_apart = true;

    MergeResult result = merge_state(state, file_path, options, names, file_name);
    named(file_name, [&] { replace_file(current_file_path, result.merged, layout.value_or(json::Layout{})); });
    exit_memory::release(std::move(owned));
    return result;
}

OLVEX_END_NAMESPACE
