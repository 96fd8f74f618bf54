/*
 * Reads git's NUL-ended list of conflict stages and gathers its entries by path. The listing is
 * cut at each NUL, every entry is checked field by field, and the grouping then places each one in
 * the slot of its stage. Input that breaks the form throws a ParseError, so a caller never gets a
 * partial list.
 */
#include "stage_listing.hpp"

#include <unordered_map>

#include "cli_support.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

bool octal(std::string_view s) {
    for (const char c : s) {
        if (c < '0' || c > '7') return false;
    }
    return !s.empty();
}

// Accepts lowercase digits only, the form in which git prints object ids. An empty text is
// refused.
bool hex(std::string_view s) {
    for (const char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return !s.empty();
}

// Never returns, so parse_entry can go on after a check as if it had passed. The entry is cut to
// 120 bytes to keep the message short, and its number counts from 1.
[[noreturn]] void bad(std::size_t number, std::string_view entry, const std::string& what) {
    throw ParseError("git's list of conflict stages, entry " + std::to_string(number) + " (" +
                     cli::one_line(entry.substr(0, 120)) + "): " + what);
}

// Splits at the first tab, so spaces and further tabs stay in the path. An entry of "100644", an
// object id and "2", then a tab and "a b.ipynb", gives that mode and id, stage 2 and the path "a
// b.ipynb".
StageEntry parse_entry(std::string_view entry, std::size_t number) {
    const std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) bad(number, entry, "no tab before the path");
    const std::string_view head = entry.substr(0, tab);
    const std::string_view path = entry.substr(tab + 1);
    const std::size_t s1 = head.find(' ');
    // When there is no first space, s1 + 1 would wrap to 0 and the search would start over, so the
    // failure is passed on instead. The next test also refuses a third space.
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : head.find(' ', s1 + 1);
    if (s2 == std::string_view::npos || head.find(' ', s2 + 1) != std::string_view::npos) {
        bad(number, entry, "not a mode, an object id and a stage");
    }
    StageEntry e;
    e.mode = std::string(head.substr(0, s1));
    e.object = std::string(head.substr(s1 + 1, s2 - s1 - 1));
    const std::string_view stage = head.substr(s2 + 1);
    if (e.mode.size() != 6 || !octal(e.mode)) bad(number, entry, "the mode is not six octal digits");
    if ((e.object.size() != 40 && e.object.size() != 64) || !hex(e.object)) {
        bad(number, entry, "the object id is not 40 or 64 hexadecimal digits");
    }
    if (stage.size() != 1 || stage[0] < '1' || stage[0] > '3') bad(number, entry, "the stage is not 1, 2 or 3");
    // The check above limits this to 1, 2 or 3, and group_by_path relies on it when it uses stage
    // - 1 as an index.
    e.stage = stage[0] - '0';
    if (path.empty()) bad(number, entry, "no path");
    e.path = std::string(path);
    return e;
}

}  // namespace

std::vector<StageEntry> parse_unmerged_listing(std::string_view listing) {
    std::vector<StageEntry> out;
    std::size_t number = 0;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\0');
        // The number is raised only when an entry is parsed, so the unfinished one is number + 1.
        if (end == std::string_view::npos) bad(number + 1, listing, "not ended by NUL");
        out.push_back(parse_entry(listing.substr(0, end), ++number));
        listing.remove_prefix(end + 1);
    }
    return out;
}

// Keeps paths in the order they first appear. The map holds positions in the result and not
// pointers, because push_back may move the groups.
std::vector<PathStages> group_by_path(std::vector<StageEntry> entries) {
    std::vector<PathStages> out;
    std::unordered_map<std::string, std::size_t> at;
    for (StageEntry& e : entries) {
        // The size of the result is the position the next group will get. For a path seen before,
        // emplace changes nothing and returns the old position: paths a, b, a go to groups 0, 1
        // and 0.
        const auto [it, fresh] = at.emplace(e.path, out.size());
        if (fresh) out.push_back({e.path, {}});
        std::optional<StageEntry>& slot = out[it->second].stages[static_cast<std::size_t>(e.stage - 1)];
        if (slot) throw ParseError("git's list of conflict stages names stage " + std::to_string(e.stage) + " of " +
                                   cli::one_line(e.path) + " twice");
        // The move comes last, since the path and stage of the entry are still read above.
        slot = std::move(e);
    }
    return out;
}

}  // namespace olvex::front
