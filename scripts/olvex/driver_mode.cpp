/*
 * Turns a driver line into four switches and the switches into a status line. Both directions walk
 * one table, which ties an option's spelling to its field and its wording.
 */
#include "driver_mode.hpp"

#include <vector>

namespace olvex::front {

namespace {

struct Flag {
    std::string_view option;
    bool DriverFlags::*member;
    std::string_view meaning;
};

// A new option needs a row here and also a place in all() and none(), which name the fields
// themselves.
constexpr Flag kFlags[] = {
    {"--conflict-status", &DriverFlags::conflict_status, "git stops on conflicts"},
    {"--keep-layout", &DriverFlags::keep_layout, "merged files keep their layout"},
    {"--text-fallback", &DriverFlags::text_fallback, "other files get git's text merge"},
    {"--summary", &DriverFlags::summary, "one summary line per notebook"},
};

}  // namespace

DriverFlags flags_of(std::string_view line) {
    DriverFlags flags;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') ++i;
        const std::string_view word = line.substr(start, i - start);
        for (const Flag& f : kFlags) {
            // Only a whole word counts: "--summary=x" sets nothing, and neither does the empty
            // word that trailing white space leaves.
            if (word == f.option) flags.*f.member = true;
        }
    }
    return flags;
}

std::string describe(const DriverFlags& flags) {
    if (flags.none()) {
        return "plain: exit status 0 on conflicts, so git commits marked notebooks unless a hook stops it "
               "(olvex register writes the git mode)";
    }
    // What is on is told by meaning, what is off by option: with summary alone, "one summary line
    // per notebook; without --conflict-status, --keep-layout, --text-fallback".
    std::string on, off;
    for (const Flag& f : kFlags) {
        std::string& list = flags.*f.member ? on : off;
        list += (list.empty() ? "" : ", ") + std::string(flags.*f.member ? f.meaning : f.option);
    }
    if (flags.all()) return "git mode: " + on;
    return "part of the git mode: " + on + "; without " + off + " (olvex register writes the whole git mode)";
}

}  // namespace olvex::front
