// The text form of a cell difference for the debug log: JSON-like, one line, keys in the
// order of the difference, the two markers written as $delete and $replace. Written from a
// work list, so a deeply nested difference needs no deep call stack.
#include <vector>

#include "olvex/json/writer.hpp"
#include "cell_difference.hpp"

OLVEX_BEGIN_NAMESPACE

std::string CellDifference::to_text() const {
    struct Frame {
        std::size_t map;
        std::size_t next = 0;  // the next entry to write
    };
    std::string out = "{";
    std::vector<Frame> frames{{0}};
    while (!frames.empty()) {
        Frame& f = frames.back();
        const Map& map = maps_[f.map];
        if (f.next < map.entries.size()) {
            const Map::Entry& e = map.entries[f.next++];
            if (f.next > 1) out += ", ";
            json::append_text(json::Value(e.key), out);
            out += ": ";
            if (e.nested != kNotNested) {
                out += "{";
                frames.push_back({e.nested});  // f is not used past this point
            } else {
                json::append_text(e.newer, out);
            }
            continue;
        }
        bool first = map.entries.empty();
        if (map.removes) {
            out += first ? "$delete: [" : ", $delete: [";
            for (std::size_t i = 0; i < map.removed.size(); ++i) {
                if (i > 0) out += ", ";
                json::append_text(json::Value(map.removed[i]), out);
            }
            out += "]";
            first = false;
        }
        if (map.replaces) {
            out += first ? "$replace: " : ", $replace: ";
            json::append_text(map.replacement, out);
        }
        out += "}";
        frames.pop_back();
    }
    return out;
}

OLVEX_END_NAMESPACE
