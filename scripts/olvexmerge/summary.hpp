// The one line the driver writes per notebook for the person running git: what the merge took
// from the incoming side, what it merged, and what is left to resolve.
#pragma once

#include <string>
#include <vector>

#include "olvex/conflict_check.hpp"
#include "olvex/notemerge/merge.hpp"

namespace olvex::driver {

/// "<path>: took 2 cells and 1 parameter from the incoming side, removed 1 cell as the incoming
/// side did, merged 1 source, split off 1 cell; conflicts in cells "train", "eval" and parameter
/// "rate"". `marks` are the conflicts
/// found in the written notebook; the line names them where the result reports none (marks
/// the current version already held).
std::string summary_line(const std::string& path, const MergeResult& result, const std::vector<front::Conflict>& marks);

}  // namespace olvex::driver
