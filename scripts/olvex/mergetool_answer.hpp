// The answers the merge tool takes at its prompt: a key or the whole word, in any letter case.
#pragma once

#include <optional>
#include <string_view>

namespace olvex::front {

enum class Answer { Current, Incoming, Skip, Quit, Help };

/// The answer a line typed at the prompt gives (white space around it aside): c or current,
/// i or incoming, s or skip, q or quit, ? or h or help; nullopt for anything else.
std::optional<Answer> parse_answer(std::string_view line) noexcept;

}  // namespace olvex::front
