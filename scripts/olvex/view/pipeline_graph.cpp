/*
 * Builds one graph over the merged cell list of two notebook versions and chooses which nodes to
 * draw. Canvas id keys are first mapped to entries for each version, then parent links become
 * edges between entry indices, with a status. Past the limit, those edges also give the neighbours
 * from which the drawing is filled up. Edges stay in the result even when an end is not drawn, so
 * a user of the graph has to consult drawn.
 */
#include "pipeline_graph.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>


namespace olvex::view {

namespace {

// Canvas id key -> the cell's entry, for one version (a code cell wins over another kind).
std::unordered_map<std::string, std::size_t> entries_by_key(const NotebookDiff& d, bool current) {
    std::unordered_map<std::string, std::size_t> out;
    for (std::size_t e = 0; e < d.cells.size(); ++e) {
        const CellInfo* c = current ? d.current_of(d.cells[e]) : d.prev_of(d.cells[e]);
        if (c == nullptr || !c->has_id) continue;
        auto [it, fresh] = out.emplace(c->key, e);
        // For a repeated key emplace keeps the first entry; a later code cell replaces it, a later
        // cell of another kind does not.
        if (!fresh && c->is_code()) it->second = e;
    }
    return out;
}

}  // namespace

bool notable(const NotebookDiff& d, const CellChange& c) {
    if (c.changed()) return true;
    const CellInfo& shown = d.shown(c);
    return shown.mark() != front::NameMark::None || shown.source_conflict;
}

PipelineGraph pipeline_graph(const NotebookDiff& d, std::size_t max_nodes) {
    PipelineGraph g;
    const auto in_prev = entries_by_key(d, false);
    const auto in_current = entries_by_key(d, true);
    for (std::size_t e = 0; e < d.cells.size(); ++e) {
        const CellChange& c = d.cells[e];
        const CellInfo* a = d.prev_of(c);
        const CellInfo* b = d.current_of(c);
        std::unordered_set<std::string> before, now, seen;
        if (a != nullptr) for (const ParentLink& p : a->parents) before.insert(p.key);
        if (b != nullptr) for (const ParentLink& p : b->parents) now.insert(p.key);
        auto add = [&](const ParentLink& p, bool from_current) {
            if (!seen.insert(p.key).second) return;
            const auto& map = from_current ? in_current : in_prev;
            const auto it = map.find(p.key);
            if (it == map.end()) return;  // a link to no cell: the cell's details name it
            const bool old_link = a != nullptr && before.count(p.key);
            const bool new_link = b != nullptr && now.count(p.key);
            // With parents A and B before and B and C now, B is unchanged, C added and A removed.
            Status s = old_link && new_link ? Status::Unchanged : new_link ? Status::Added : Status::Removed;
            // Only the view of a single notebook has unchanged cells without a previous version.
            if (a == nullptr && c.status == Status::Unchanged) s = Status::Unchanged;
            g.edges.push_back({it->second, e, s});
        };
        // Current links go first, so a link found in both versions resolves through the current
        // map, and seen drops it in the second pass.
        if (b != nullptr) for (const ParentLink& p : b->parents) add(p, true);
        if (a != nullptr) for (const ParentLink& p : a->parents) add(p, false);
    }

    const std::size_t n = d.cells.size();
    // A limit of 0 means no limit.
    g.drawn.assign(n, n <= max_nodes || max_nodes == 0);
    g.drawn_count = n <= max_nodes || max_nodes == 0 ? n : 0;
    if (g.drawn_count == n) return g;

    g.complete = false;
    std::vector<std::vector<std::size_t>> neighbours(n);
    for (const GraphEdge& e : g.edges) {
        neighbours[e.parent].push_back(e.child);
        neighbours[e.child].push_back(e.parent);
    }
    std::vector<std::size_t> changed;
    // Earlier cells win when too many are notable: with a limit of 3 and notable entries 1, 4, 6
    // and 9, entry 9 is left out.
    for (std::size_t e = 0; e < n && changed.size() < max_nodes; ++e) {
        if (notable(d, d.cells[e])) changed.push_back(e);
    }
    for (const std::size_t e : changed) {
        g.drawn[e] = true;
        ++g.drawn_count;
    }
    for (const std::size_t e : changed) {
        for (const std::size_t m : neighbours[e]) {
            if (g.drawn_count >= max_nodes) return g;
            // A neighbour may be notable itself or linked to several such cells; the test keeps it
            // from being counted twice.
            if (!g.drawn[m]) {
                g.drawn[m] = true;
                ++g.drawn_count;
            }
        }
    }
    return g;
}

}  // namespace olvex::view
