// The exit statuses of olvex's commands.
#pragma once

namespace olvex::front {

inline constexpr int kDone = 0;      // done: nothing left to do
inline constexpr int kNegative = 1;  // a negative answer: conflicts left, or a refusal that changed nothing
inline constexpr int kUsage = 2;     // a usage error
inline constexpr int kFailure = 3;   // git failed, a file could not be read, written or merged

}  // namespace olvex::front
