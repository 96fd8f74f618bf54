// Whether notebooks go through the merge driver, as git sees it: the merge attribute of each
// file (git check-attr) and whether merge.<name>.driver is set in the effective config.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace olvex::front {

struct FileStatus {
    std::string path;
    std::string merge;  // the merge attribute: "unspecified", "set", "unset" or a driver name
};

struct DriverStatus {
    std::string name;
    std::optional<std::string> driver;  // merge.<name>.driver, when set
    std::vector<FileStatus> files;

    /// Whether git runs the driver for `file`.
    bool through_driver(const FileStatus& file) const { return driver.has_value() && file.merge == name; }
};

/// The status of `files` (paths relative to the current directory); with no files, of every
/// tracked file matching `pattern`, named relative to the work tree's top. Throws
/// olvex::SystemError outside a work tree or when git fails.
DriverStatus driver_status(const std::string& name, const std::string& pattern, std::vector<std::string> files);

}  // namespace olvex::front
