// Registering the notebook merge driver with git, and taking it away again.
//
// A registration is two config entries, merge.<name>.name and merge.<name>.driver, in the
// scope's config, and the line "<pattern> merge=<name>" in the scope's attributes file. Both
// steps are idempotent. A driver of the same name that this program did not write (its
// merge.<name>.name is not kDriverDescription and its driver line is not the one being
// written) is left alone: the step is refused and nothing is changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config_scope.hpp"
#include "driver_line.hpp"

namespace olvex::front {

/// The merge.<name>.name that marks a driver as registered by this program.
inline constexpr std::string_view kDriverDescription = "olvex merge driver for pipeline notebooks";

struct Registration {
    Scope scope = Scope::Repository;
    std::string name = "olvex";
    std::string pattern = "*.ipynb";
    std::string driver;  // the olvexmerge program, as the driver line names it
    DriverMode mode = DriverMode::Git;
};

/// What a step did: one line per change, or why it was refused; and what keeps a registration
/// from working (another attributes line turns the driver off for some files).
struct Outcome {
    bool refused = false;
    std::vector<std::string> messages;
    std::vector<std::string> warnings{};
};

/// Throws olvex::TypeError naming "--name" unless `name` is a usable driver name (letters,
/// digits, '.', '_', '-').
void check_driver_name(std::string_view name);

/// Throws olvex::TypeError naming "--pattern" unless `pattern` can stand as the first word
/// of an attributes line.
void check_pattern(std::string_view pattern);

Outcome register_driver(const Registration& registration);

/// Removes merge.<name> from the scope's config and every "<pattern> merge=<name>" line from
/// its attributes file.
Outcome unregister_driver(Scope scope, const std::string& name);

}  // namespace olvex::front
