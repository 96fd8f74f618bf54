// Which olvexmerge a registration names: the one installed beside the running olvex, or the
// one the user gives.
#pragma once

#include <string>

namespace olvex::front {

/// The driver program for `given` (empty: the olvexmerge beside this program, found through
/// /proc/self/exe). A path is made absolute, since git runs the driver line from the work
/// tree's top rather than from here; a bare name is kept for the shell to find on PATH when
/// git runs it. Throws olvex::SystemError when there is no executable file to name.
std::string driver_program(const std::string& given);

}  // namespace olvex::front
