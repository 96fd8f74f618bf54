// Small file-system helpers that the engines and the programs share.
#pragma once

#include <string>
#include <string_view>

#include "olvex/export.h"

OLVEX_BEGIN_NAMESPACE
namespace io {

/// Writes all of `data` to `fd`, going on after interruptions; 0 when done, else the errno of
/// the failed write.
int write_all(int fd, std::string_view data) noexcept;

/// The file that a write to `path` lands in: a symbolic link's target, so that the link stays;
/// `path` itself when it cannot be resolved.
std::string write_target(const std::string& path);

}  // namespace io
OLVEX_END_NAMESPACE
