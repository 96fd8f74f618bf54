#include "git_mode.hpp"

#include <climits>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "cli_support.hpp"
#include "exit_memory.hpp"
#include "olvex/conflict_check.hpp"
#include "olvex/errors.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvexmerge/summary.hpp"
#include "olvexmerge/text_merge.hpp"

namespace olvex::driver {

namespace {

void say(const std::string& line) { std::cerr << "olvexmerge: " << cli::one_line(line) << "\n"; }

std::string conflicts_counted(int n) {
    return n == 0 ? "cleanly" : "with " + std::to_string(n) + (n == 1 ? " conflict" : " conflicts");
}

// git's line merge of the three files in place of the merge that `why` stopped.
int fall_back_to_text(const DriverOptions& o, const Error& why) {
    const std::string& path = o.destination_path;
    // The error names the path already where it names the version ("nb.ipynb: incoming
    // version: not JSON: ..."); a layout error says itself what the version is not.
    std::string_view what = why.what();
    if (what.substr(0, path.size() + 2) == path + ": ") what.remove_prefix(path.size() + 2);
    const bool not_a_notebook = dynamic_cast<const LayoutError*>(&why) != nullptr;
    const std::string reason = (not_a_notebook ? "" : "cannot merge it cell by cell: ") + std::string(what);
    const TextLabels labels{label_or(o.git.current_label, "%X", path + "-current"),
                            label_or(o.git.ancestor_label, "%S", path + "-base"),
                            label_or(o.git.incoming_label, "%Y", path + "-incoming")};
    int conflicts = 0;
    try {
        conflicts = merge_as_text(o.base_file, o.current_file, o.incoming_file, labels, o.git.marker_size);
    } catch (const SystemError& e) {
        throw SystemError(path + ": " + reason + ", and " + e.what() + "; the current version is kept");
    }
    say(path + ": " + reason + "; merged it as text " + conflicts_counted(conflicts));
    return conflicts == 0 ? 0 : 1;
}

}  // namespace

int marker_size_value(const std::string& text) {
    long long n = 0;
    bool ok = !text.empty() && text.size() <= 10;
    for (const char c : text) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) n = n * 10 + (c - '0');
    }
    if (!ok || n < 1 || n > INT_MAX) throw TypeError("--marker-size", "must be a whole number from 1 up, not '" + text + "'");
    return static_cast<int>(n);
}

std::string label_or(const std::optional<std::string>& given, const char* placeholder, const std::string& fallback) {
    if (!given || given->empty() || *given == placeholder) return fallback;
    return *given;
}

int run_merge(const DriverOptions& o) {
    MergeOptions options;
    options.source_merger = o.source_merger;
    options.keep_layout = o.git.keep_layout;
    options.check_layout = o.git.text_fallback;
    // The merged notebook is dropped with the process once the command has run (olvexmerge
    // leaves it to the exit: exit_memory.hpp).
    struct Kept {
        std::unique_ptr<MergeResult> held = std::make_unique<MergeResult>();
        ~Kept() { exit_memory::release(std::move(held)); }
    } kept;
    MergeResult& result = *kept.held;
    try {
        result = merge_files(o.base_file, o.current_file, o.incoming_file, o.destination_path, options);
    } catch (const SystemError&) {
        throw;  // the files or the system failed: a text merge would not do better
    } catch (const Error& e) {
        if (!o.git.text_fallback) throw;
        return fall_back_to_text(o, e);
    }
    if (!o.git.conflict_status && !o.git.summary) return 0;

    // The written notebook is checked as `olvex check` would check it, so that marks the
    // current version already held count as well as those this merge made.
    std::vector<front::Conflict> marks;
    bool checked = true;
    try {
        marks = front::find_conflicts(result.merged);
    } catch (const std::exception& e) {
        checked = false;
        say(o.destination_path + ": cannot check the merged notebook for conflicts (" + e.what() + ")" +
            (o.git.conflict_status ? "; telling git it has some" : ""));
    }
    if (o.git.summary) say(summary_line(o.destination_path, result, marks));
    const bool conflicts = result.has_conflicts() || !marks.empty() || !checked;
    return o.git.conflict_status && conflicts ? 1 : 0;
}

}  // namespace olvex::driver
