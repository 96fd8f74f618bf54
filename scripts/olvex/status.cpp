/*
 * Asks git two things: the command configured for the named merge driver, and the merge attribute
 * of each file. driver_status looks up the work tree's top, reads the config, settles the list of
 * files and passes it to merge_attributes, which cuts check-attr's NUL-separated output into
 * records.
 */
#include "status.hpp"

#include <algorithm>
#include <cstddef>

#include "config_scope.hpp"
#include "git.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

// A tail without a closing NUL still counts as a field, and empty fields are kept.
std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\0', pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Runs check-attr over `files`, a batch at a time so that no command line grows too long.
std::vector<FileStatus> merge_attributes(const std::vector<std::string>& prefix, const std::vector<std::string>& files) {
    constexpr std::size_t kBatch = 500;
    std::vector<FileStatus> out;
    for (std::size_t first = 0; first < files.size(); first += kBatch) {
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {"check-attr", "-z", "merge", "--"});
        const std::size_t last = std::min(files.size(), first + kBatch);
        args.insert(args.end(), files.begin() + static_cast<std::ptrdiff_t>(first),
                    files.begin() + static_cast<std::ptrdiff_t>(last));
        const std::vector<std::string> fields = split_nul(git_output(args));
        // Each file gives three fields (path, attribute name, value), so the middle one is
        // skipped.
        for (std::size_t i = 0; i + 2 < fields.size(); i += 3) out.push_back({fields[i], fields[i + 2]});
    }
    return out;
}

}  // namespace

DriverStatus driver_status(const std::string& name, const std::string& pattern, std::vector<std::string> files) {
    DriverStatus status;
    status.name = name;
    const std::string top = work_tree_top();

    GitResult r = run_git({"config", "--get", "merge." + name + ".driver"});
    // Exit status 1 means the key is not set, which leaves status.driver empty instead of
    // throwing.
    if (r.exit_status == 0) {
        status.driver = chomp(r.out);
    } else if (r.exit_status != 1) {
        throw SystemError("git config failed: " + chomp(r.err));
    }

    std::vector<std::string> prefix;
    // Listed names are relative to the top, so check-attr needs the same "-C"; the caller's paths
    // keep an empty prefix.
    if (files.empty()) {
        prefix = {"-C", top};
        files = split_nul(git_output({"-C", top, "ls-files", "-z", "--", pattern}));
    }
    status.files = merge_attributes(prefix, files);
    return status;
}

}  // namespace olvex::front
