// Where the records of resolve_record.hpp are kept: one file per conflicted file, in a folder
// under the repository's git folder (or the user's state folder outside git).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "resolve_record.hpp"

namespace olvex::front {

/// The records of one repository (a folder under its git folder) or of the user (outside
/// git), one file per conflicted file.
class RecordStore {
public:
    explicit RecordStore(std::string dir) : dir_(std::move(dir)) {}

    const std::string& dir() const noexcept { return dir_; }

    /// The record of `path`; nullopt when there is none or it is damaged.
    std::optional<ResolveRecord> load(const std::string& path) const;
    /// Stores the record, replacing the earlier one in one step. Throws olvex::SystemError.
    void save(const ResolveRecord& record) const;
    void remove(const std::string& path) const;
    /// Removes the records of the paths that are not in `keep`.
    void prune(const std::vector<std::string>& keep) const;
    /// Where a copy of the file is kept before a forced run replaces it.
    std::string copy_path(const std::string& path) const;

private:
    std::string file_of(const std::string& path, const char* suffix) const;

    std::string dir_;
};

}  // namespace olvex::front
