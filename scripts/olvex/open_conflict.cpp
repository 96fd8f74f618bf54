/*
 * Gathers the bytes, blob ids, file mode and record location that a resolution starts from, either
 * out of git's index or from three named files. Both routes fill the same ResolutionSource, with
 * the versions in the order ancestor, current, incoming. In the git route a conflict that cannot
 * be handled here comes back as a refusal text, while failures are thrown.
 */
#include "open_conflict.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli_support.hpp"
#include "file_write.hpp"
#include "git_index.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"

namespace olvex::front {

namespace {

// These are git's modes for plain and executable files; a symbolic link (120000) or a submodule
// (160000) has no notebook text to merge.
bool regular_blob(const StageEntry& e) { return e.mode == "100644" || e.mode == "100755"; }

// Where the records of resolutions outside git are kept: the user's state folder.
std::string user_record_dir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over, since the folder would then depend on the working
    // directory and a later run could miss the record.
    if (state != nullptr && state[0] == '/') return std::string(state) + "/olvex/resolve";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/olvex/resolve";
    throw SystemError("cannot tell where to keep the decisions: neither XDG_STATE_HOME nor HOME is set");
}

// The absolute path of a file that need not exist yet: its folder resolved, its name kept.
std::string absolute_path(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    // "a/b.ipynb" gives the folder "a", "b.ipynb" gives "." and "/b.ipynb" gives "/".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) throw SystemError(file + ": cannot find its folder: " + std::strerror(errno));
    std::string out(real);
    // realpath allocates the buffer itself when its second argument is null, so the buffer is
    // released with free once it is copied.
    std::free(real);
    // A root folder is turned into an empty string first, so the result is "/b.ipynb" and not
    // "//b.ipynb".
    return (out == "/" ? "" : out) + "/" + file.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Compares device and inode, so links and different spellings of a path count as the same file. If
// either path cannot be looked up the answer is no, which lets an output file that does not exist
// yet pass.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

Opened open_in_git(const std::string& file) {
    Opened opened;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        opened.refusal = "a folder; name the conflicted notebook itself; nothing changed";
        return opened;
    }
    const std::string record_dir = git_path("olvex/resolve");
    // Records of conflicts that are over go first, so that decisions on an earlier conflict of a
    // path do not pile up once git no longer lists it as unmerged.
    RecordStore(record_dir).prune(unmerged_paths());
    const std::optional<PathStages> found = conflict_stages(file);
    if (!found) {
        opened.refusal = "git's index holds no conflict for it (the file is not conflicted, or its resolution is "
                         "staged already); nothing changed";
        return opened;
    }
    const auto& [ancestor, current, incoming] = found->stages;
    // A missing ancestor is fine here, as both sides may have added the file; a missing side means
    // a deletion, which a merge of contents cannot settle.
    if (!current || !incoming) {
        opened.refusal = std::string("the ") + (current ? "incoming" : "current") + " side deleted the file and the " +
                         (current ? "current" : "incoming") +
                         " side changed it; keep it with git add, or delete it with git rm; nothing changed";
        return opened;
    }
    for (const std::optional<StageEntry>& e : found->stages) {
        if (e && !regular_blob(*e)) {
            opened.refusal = "a version is not a regular file (mode " + e->mode + "); resolve it with git; nothing changed";
            return opened;
        }
    }

    ResolutionSource source;
    source.file = file;
    source.label = found->path;
    source.record_key = found->path;
    source.record_dir = record_dir;
    for (std::size_t i = 0; i < 3; ++i) {
        // With no ancestor stage, the bytes stay unset and the id empty; Resolution then merges
        // against an empty notebook.
        if (const std::optional<StageEntry>& e = found->stages[i]) {
            source.versions[i].bytes = read_blob(e->object);
            source.versions[i].id = e->object;
        }
    }
    source.new_mode = new_file_mode(current->mode == "100755");
    opened.source = std::move(source);
    return opened;
}

ResolutionSource open_named(const std::string& file, const NamedVersions& named) {
    const std::pair<const char*, const std::string*> options[] = {
        {"--base", &named.base}, {"--current", &named.current}, {"--incoming", &named.incoming}};
    for (const auto& [option, path] : options) {
        // The result replaces FILE, so a later run would read merged output as one of its three
        // versions.
        if (same_file(file, *path)) {
            throw TypeError(option, "names FILE itself; the result goes to FILE, so name a copy of that version");
        }
    }
    ResolutionSource source;
    source.file = file;
    source.label = file;
    // This record folder is shared by all of the user's files, so the key is absolute: the same
    // file named from another working directory finds its record again.
    source.record_key = absolute_path(file);
    source.record_dir = user_record_dir();
    for (std::size_t i = 0; i < 3; ++i) source.versions[i].bytes = json::read_file_bytes(*options[i].second);
    const std::vector<std::string> ids = blob_ids({named.base, named.current, named.incoming});
    // Resolution compares these ids with the recorded ones to tell whether earlier decisions were
    // made on the same three versions.
    for (std::size_t i = 0; i < 3; ++i) source.versions[i].id = ids[i];
    source.new_mode = file_mode(named.current, new_file_mode(false));
    return source;
}

}  // namespace olvex::front
