// The page: one self-contained HTML file (its style, script, data and the graph's SVG inline,
// nothing fetched) showing the pipeline of both versions as a graph, each cell's side-by-side
// source diff and other changes on a click, every cell in a list and the parameters as a table.
#pragma once

#include <cstddef>
#include <string>

#include "notebook_diff.hpp"
#include "pipeline_graph.hpp"

namespace olvex::view {

struct PageOptions {
    std::string title;                      // the notebook's name
    std::string prev_label, current_label;  // the two versions' names
    bool single = false;                    // one notebook (olvex show --html), not a diff
    std::size_t max_nodes = kDefaultMaxNodes;  // 0: draw every cell
};

/// The page's data: a JSON text safe to stand inside a <script> element.
std::string page_data(const NotebookDiff& diff, const PipelineGraph& graph, const PageOptions& options);

/// The whole page.
std::string html_page(const NotebookDiff& diff, const PageOptions& options);

/// `text` with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);

}  // namespace olvex::view
