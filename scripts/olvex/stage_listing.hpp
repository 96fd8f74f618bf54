// The entries of git's index for a conflicted file, as `git ls-files -u -z` lists them: stage
// 1 holds the common ancestor, stage 2 the current side ("ours"), stage 3 the incoming side
// ("theirs"); an add/add conflict has no stage 1, a modify/delete conflict lacks 2 or 3.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvex::front {

struct StageEntry {
    std::string mode;    // six octal digits, as git writes them ("100644")
    std::string object;  // the blob's id, hexadecimal
    int stage = 0;       // 1, 2 or 3
    std::string path;    // as git wrote it
};

/// The entries of one listing: "<mode> <object> <stage>\t<path>" each, ended by NUL. Throws
/// olvex::ParseError naming what is wrong with the first entry that is not of that form.
std::vector<StageEntry> parse_unmerged_listing(std::string_view listing);

/// The stages of one path. stages[0] is stage 1, stages[1] stage 2, stages[2] stage 3.
struct PathStages {
    std::string path;
    std::array<std::optional<StageEntry>, 3> stages;
};

/// The entries grouped by path, in the order the paths first occur. Throws olvex::ParseError
/// when a path holds one stage twice.
std::vector<PathStages> group_by_path(std::vector<StageEntry> entries);

}  // namespace olvex::front
