/*
 * Trims and lower-cases a typed line, then looks it up in a fixed table of words; an empty line
 * matches no entry and gives nullopt.
 */
#include "mergetool_answer.hpp"

#include <array>
#include <utility>

namespace olvex::front {

std::optional<Answer> parse_answer(std::string_view line) noexcept {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    // Eight is the length of "incoming", the longest word in the table, and the size of the buffer
    // below. This test keeps the loop from writing past its end.
    if (line.size() > 8) return std::nullopt;
    char lower[8] = {};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Only ASCII letters are folded, so the result does not depend on the locale.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view word(lower, line.size());
    static constexpr std::array<std::pair<std::string_view, Answer>, 11> kWords = {{
        {"c", Answer::Current}, {"current", Answer::Current}, {"i", Answer::Incoming},
        {"incoming", Answer::Incoming}, {"s", Answer::Skip}, {"skip", Answer::Skip},
        {"q", Answer::Quit}, {"quit", Answer::Quit}, {"?", Answer::Help}, {"h", Answer::Help},
        {"help", Answer::Help},
    }};
    for (const auto& [w, answer] : kWords) {
        if (w == word) return answer;
    }
    return std::nullopt;
}

}  // namespace olvex::front
