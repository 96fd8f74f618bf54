// PipelineGraph: the pipeline of both versions as one graph. Every cell of either version is
// a node, every parent link of either version an edge (parent to child) marked added, removed
// or unchanged. Past `max_nodes` cells only the changed cells and their direct neighbours are
// drawn (at most `max_nodes` of them, the changed ones first); the page lists the rest.
#pragma once

#include <cstddef>
#include <vector>

#include "notebook_diff.hpp"

namespace olvex::view {

/// The number of cells up to which every cell is drawn.
inline constexpr std::size_t kDefaultMaxNodes = 500;

struct GraphEdge {
    std::size_t parent = 0, child = 0;  // indices into NotebookDiff::cells
    Status status = Status::Unchanged;  // Added, Removed or Unchanged
};

struct PipelineGraph {
    std::vector<GraphEdge> edges;  // all of them, drawn or not
    std::vector<bool> drawn;       // per cell
    std::size_t drawn_count = 0;
    bool complete = true;          // every cell drawn
};

/// Whether a cell needs a reader's eye: changed, or carrying a conflict mark or region.
bool notable(const NotebookDiff& diff, const CellChange& change);

PipelineGraph pipeline_graph(const NotebookDiff& diff, std::size_t max_nodes);

}  // namespace olvex::view
