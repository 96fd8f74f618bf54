#include "in_process_merge.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "libgit2_library.hpp"
#include "merged_text.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "log.hpp"
#include "cleanup.hpp"
#include "scratch_dir.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

// The git versions against which the source-merge differential found no difference, for the
// libgit2 version this is built with: a newer git may merge differently (its diff may change,
// or it may read settings that this one does not), so other versions go to git.
struct Confirmed {
    int libgit2_major, libgit2_minor, git_major, git_minor;
};
constexpr Confirmed kConfirmed[] = {{1, 5, 2, 39}};

// git refuses files close to a gigabyte; these stay well under that.
constexpr std::size_t kLargestText = std::size_t{512} << 20;

// A small triple with a conflict region and a clean change from each side: any setting that
// changes how `git merge-file` lays out a conflict, or that makes it fail, shows here.
const SourceTexts& canary() {
    static const SourceTexts texts{"a = 1\nb = 2\nc = 3\nd = 4\ne = 5\n", "a = 1\nb = 0\nc = 3\nd = 0\ne = 5\n",
                                   "a = 1\nb = 7\nc = 3\nd = 0\ne = 9\n", std::string("canary.ipynb-current"),
                                   std::string("canary.ipynb-incoming")};
    return texts;
}

// Frees libgit2's result on every way out.
struct Libgit2Result {
    const Libgit2& lib;
    git_merge_file_result result{};
    ~Libgit2Result() { lib.merge_file_result_free(&result); }
};

// What the markers name in libgit2's result: stand-ins for git's temporary paths, replaced by
// the labels the way git's way replaces those paths, line by line once the lines are split.
// No text or label holds them (refusal() sends those that hold the prefix to git).
struct StandIns {
    std::string current, incoming;
};

StandIns stand_ins() {
    const std::string prefix = ScratchDir::prefix();
    return {prefix + "in-process/current", prefix + "in-process/incoming"};
}

// libgit2's merge of the three texts as `git merge-file` runs it: conflicts in "merge" style,
// markers of seven characters, the regions simplified as git's "zealous alnum" level does, the
// default diff, and with `favour` the regions decided for that side (--ours, --theirs).
// Nothing when it fails.
std::optional<std::string> libgit2_merge(const Libgit2& lib, const SourceTexts& texts, const StandIns& labels,
                                         std::optional<Side> favour) {
    auto input = [](const std::string& text) {
        git_merge_file_input in{};
        in.version = GIT_MERGE_FILE_INPUT_VERSION;
        in.ptr = text.data();
        in.size = text.size();
        return in;
    };
    const git_merge_file_input ancestor = input(texts.base), ours = input(texts.current),
                               theirs = input(texts.incoming);
    git_merge_file_options options{};
    options.version = GIT_MERGE_FILE_OPTIONS_VERSION;
    options.our_label = labels.current.c_str();
    options.their_label = labels.incoming.c_str();
    options.favor = !favour                     ? GIT_MERGE_FILE_FAVOR_NORMAL
                    : *favour == Side::Current ? GIT_MERGE_FILE_FAVOR_OURS
                                               : GIT_MERGE_FILE_FAVOR_THEIRS;
    options.flags = GIT_MERGE_FILE_STYLE_MERGE | GIT_MERGE_FILE_SIMPLIFY_ALNUM;
    options.marker_size = GIT_MERGE_CONFLICT_MARKER_SIZE;
    Libgit2Result merged{lib};
    if (lib.merge_file(&merged.result, &ancestor, &ours, &theirs, &options) != 0) return std::nullopt;
    std::string bytes = merged.result.len == 0 ? std::string() : std::string(merged.result.ptr, merged.result.len);
    // git's way reads a result that is not UTF-8 as a failure: it goes there.
    if (!json::is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// What run_source_merge gives for `texts`, merged by libgit2: the lines, and the conflict
// regions counted as git's exit status counts them (one "<<<<<<<" marker each, at most 127);
// where there are regions and `texts.favor` names a side, the lines of the merge decided for it.
std::optional<MergedSource> merged_source(const Libgit2& lib, const SourceTexts& texts) {
    const StandIns labels = stand_ins();
    std::optional<std::string> bytes = libgit2_merge(lib, texts, labels, std::nullopt);
    if (!bytes) return std::nullopt;
    const int regions = static_cast<int>(std::min<std::size_t>(occurrences(*bytes, "<<<<<<< " + labels.current), 127));
    const bool decided = regions > 0 && texts.favor.has_value();
    if (decided && !(bytes = libgit2_merge(lib, texts, labels, texts.favor))) return std::nullopt;
    return MergedSource{labelled_lines(*bytes, labels.current, texts.current_name, labels.incoming, texts.incoming_name),
                        {regions, decided}};
}

// "git version 2.39.5" and the like: whether it is one that kConfirmed lists.
bool confirmed_git(const std::string& version_output) {
    int major = 0, minor = 0;
    if (std::sscanf(version_output.c_str(), "git version %d.%d", &major, &minor) != 2) return false;
    for (const Confirmed& c : kConfirmed) {
        if (c.libgit2_major == LIBGIT2_VER_MAJOR && c.libgit2_minor == LIBGIT2_VER_MINOR && c.git_major == major &&
            c.git_minor == minor) {
            return true;
        }
    }
    return false;
}

// Opens libgit2 on a thread of its own while git is asked (or here, if no thread can be had).
class OpeningLibgit2 {
public:
    OpeningLibgit2() {
        try {
            thread_ = std::thread([] { libgit2(); });
        } catch (const std::system_error&) {
        }
    }
    ~OpeningLibgit2() { done(); }
    const Libgit2* done() {
        if (thread_.joinable()) thread_.join();
        return libgit2();
    }

private:
    std::thread thread_;
};

}  // namespace

InProcessMerge::InProcessMerge(const GitRunner& g, Settings settings) : g_(g), settings_(settings) {}

InProcessMerge::~InProcessMerge() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
    try {
        log::debug_with([this] {
            return "source merges: " + std::to_string(merged_here_.load()) + " in the process, " +
                   std::to_string(handed_to_git_.load()) + " through git" +
                   (why_not_.empty() ? std::string() : " (" + why_not_ + ")");
        });
    } catch (...) {
        // Only the record is lost.
    }
}

void InProcessMerge::prepare() {
    std::call_once(started_, [this] {
        started_flag_.store(true);
        // Like the pool's threads, this one keeps the signals blocked that the merge command
        // handles, so that the handlers run on the command's thread.
        sigset_t old;
        cleanup::block_signals(&old);
        try {
            thread_ = std::thread([this] { get_ready(); });
        } catch (const std::system_error&) {
            why_not_ = "no thread could be started for its preparation";
            done_.store(true);
            done_.notify_all();
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    });
}

bool InProcessMerge::ready() {
    prepare();
    return waited();
}

bool InProcessMerge::waited() const {
    done_.wait(false);
    return here_;
}

std::string InProcessMerge::why_not() const { return done_.load() ? why_not_ : "it is not ready yet"; }

void InProcessMerge::get_ready() noexcept {
    std::string why;
    try {
        why = preparation_result();
    } catch (const std::exception& e) {
        why = std::string("its preparation failed: ") + e.what();
    }
    here_ = why.empty();
    why_not_ = std::move(why);
    done_.store(true);
    done_.notify_all();
}

// Empty when merges may run here, else why not. The steps with git are skipped once the merge
// is over.
std::string InProcessMerge::preparation_result() {
    OpeningLibgit2 opening;
    const GitRunner::Result version = g_.run({"version"});
    if (version.exit_status != 0) return "`git version` failed";
    if (!settings_.any_git_version && !confirmed_git(version.out)) {
        std::string shown = version.out.substr(0, version.out.find('\n'));
        return shown + " is not a version whose merges libgit2 " LIBGIT2_VERSION " has been compared with";
    }
    if (stopping_.load()) return "the merge ended first";
    const MergedSource by_git = run_source_merge(g_, canary());
    const Libgit2* lib = opening.done();
    if (lib == nullptr) return "libgit2 (" OLVEX_LIBGIT2_SONAME ") cannot be loaded";
    const std::optional<MergedSource> here = merged_source(*lib, canary());
    if (!here || here->lines != by_git.lines || here->conflicts.regions != by_git.conflicts.regions) {
        return "`git merge-file` lays out conflicts differently here or fails (merge.conflictStyle or another "
               "setting of git's configuration)";
    }
    return {};
}

const char* InProcessMerge::refusal(const SourceTexts& texts) {
    // Without a label, git's markers keep its temporary paths, which no other run can give.
    if (!texts.current_name || texts.current_name->empty() || !texts.incoming_name || texts.incoming_name->empty()) {
        return "a label is missing or empty";
    }
    const std::string prefix = ScratchDir::prefix();
    for (const std::string* text : {&texts.current, &texts.base, &texts.incoming}) {
        if (text->size() >= kLargestText) return "a text is too large";
        if (text->find('\0') != std::string::npos) return "a text holds a NUL byte";
        if (text->find(prefix) != std::string::npos) return "a text holds the temporary directories' prefix";
    }
    for (const std::string* label : {&*texts.current_name, &*texts.incoming_name}) {
        if (label->find(prefix) != std::string::npos) return "a label holds the temporary directories' prefix";
    }
    return nullptr;
}

std::optional<MergedSource> InProcessMerge::merge(const SourceTexts& texts) const {
    if (!done_.load(std::memory_order_acquire) || !here_ || refusal(texts) != nullptr) return std::nullopt;
    return merged_source(*libgit2(), texts);
}

std::unique_ptr<InProcessMerge> in_process_merge_for(const MergeOptions& options) {
    if (options.source_merger != SourceMerger::InProcess) return nullptr;
    return std::make_unique<InProcessMerge>(GitRunner());
}

std::size_t sources_both_changed(const MergeState& state) {
    std::size_t n = 0;
    for (const auto& [cell_id, base_view] : state.base_cells) {
        const MergeCell* current = state.current_cells.find(cell_id);
        const MergeCell* incoming = current != nullptr ? state.incoming_cells.find(cell_id) : nullptr;
        if (incoming == nullptr) continue;
        try {
            const json::Value base = base_view.source();
            n += base != current->source() && base != incoming->source() ? 1 : 0;
        } catch (const Error&) {
            // A source that cannot be read fails the merge where the step reads it.
        }
    }
    return n;
}

MergedSource merge_source_texts(const GitRunner& g, const SourceTexts& texts, const InProcessMerge* in_process) {
    return in_process != nullptr ? in_process->run(g, texts) : run_source_merge(g, texts);
}

MergedSource InProcessMerge::run(const GitRunner& g, const SourceTexts& texts) const {
    if (started() && waited()) {
        if (auto merged = merge(texts)) {
            ++merged_here_;
            return std::move(*merged);
        }
    }
    ++handed_to_git_;
    return run_source_merge(g, texts);
}

OLVEX_END_NAMESPACE
