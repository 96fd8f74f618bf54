// Graph layout: nodes and edges drawn by Graphviz (its C library, the "dot" layout) as SVG.
// The layout and SVG plugins are linked in, so no plugin configuration is read at run time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace olvex::view {

struct LayoutNode {
    std::string id;          // the SVG element's id
    std::string classes;     // the SVG element's classes, besides "node"
    std::string title;       // first label line (plain text)
    std::string subtitle;    // second label line, smaller (plain text)
    std::string fill, border;
    bool dashed = false;     // drawn as removed
    bool double_border = false;  // drawn as conflict-marked
    bool note = false;       // a markdown cell's shape
};

struct LayoutEdge {
    std::size_t from = 0, to = 0;  // indices into the nodes
    std::string id, classes, colour;
    bool dashed = false;
    bool bold = false;
};

/// The SVG element (from "<svg" on, without the XML prolog) of the laid-out graph, flowing left
/// to right. Throws olvex::SystemError when Graphviz fails.
std::string layout_svg(const std::vector<LayoutNode>& nodes, const std::vector<LayoutEdge>& edges);

}  // namespace olvex::view
