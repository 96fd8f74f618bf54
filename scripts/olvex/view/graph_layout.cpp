/*
 * Draws a directed graph as SVG through Graphviz's C API. layout_svg builds the graph in memory,
 * sets attributes on its nodes and edges, runs the "dot" layout and renders into a buffer that it
 * copies out. Context and Graph release the Graphviz objects on every exit, exceptions included.
 * Error messages gather in one variable shared by the whole process, so calls must not overlap.
 */
#include "graph_layout.hpp"

#include <graphviz/gvc.h>

#include <memory>

#include "olvex/errors.hpp"

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace olvex::view {

namespace {

// The null entry ends the list; Graphviz gets no count.
lt_symlist_t kBuiltins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

// Global because Graphviz's error callback receives the message and no user pointer. layout_svg
// empties it at the start, so an exception quotes only its own run.
std::string graphviz_errors;

int collect_error(char* message) {
    graphviz_errors += message;
    return 0;
}

// Text for an HTML-like label: XML's special characters as entities, control characters
// (which XML cannot hold) as spaces, at most `limit` characters with an ellipsis.
std::string label_text(const std::string& text, std::size_t limit) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only first bytes are counted
        // and no character is cut in half. With limit 32, a text of 32 characters stays whole; the
        // 33rd is replaced by the ellipsis. An entity counts as the one character it stands for.
        if ((c & 0xC0) != 0x80 && ++chars > limit) {
            out += "\xe2\x80\xa6";
            break;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c < 0x20 || c == 0x7F ? ' ' : text[i];
        }
    }
    return out;
}

// agsafeset declares the attribute, with an empty default, if the graph does not have it yet.
// Graphviz keeps its own copy of the value, so temporaries may be passed.
void set(void* object, const char* key, const std::string& value) {
    agsafeset(object, const_cast<char*>(key), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

struct Context {
    GVC_t* gvc = gvContextPlugins(kBuiltins, 0);
    ~Context() { gvFreeContext(gvc); }
};

// Must be declared after the Context it uses: destruction runs in reverse order, and gvFreeLayout
// needs the context still alive.
struct Graph {
    Agraph_t* g;
    GVC_t* gvc;
    bool laid_out = false;
    ~Graph() {
        if (laid_out) gvFreeLayout(gvc, g);
        agclose(g);
    }
};

}  // namespace

std::string layout_svg(const std::vector<LayoutNode>& nodes, const std::vector<LayoutEdge>& edges) {
    graphviz_errors.clear();
    agseterr(AGERR);
    agseterrf(collect_error);
    Context context;
    if (context.gvc == nullptr) throw SystemError("Graphviz could not be started");
    Graph graph{agopen(const_cast<char*>("pipeline"), Agdirected, nullptr), context.gvc};
    Agraph_t* g = graph.g;
    set(g, "rankdir", "LR");
    set(g, "nodesep", "0.25");
    set(g, "ranksep", "0.45");
    set(g, "bgcolor", "transparent");
    agattr(g, AGNODE, const_cast<char*>("fontname"), const_cast<char*>("Helvetica"));
    agattr(g, AGNODE, const_cast<char*>("fontsize"), const_cast<char*>("12"));
    agattr(g, AGNODE, const_cast<char*>("margin"), const_cast<char*>("0.22,0.06"));
    agattr(g, AGEDGE, const_cast<char*>("arrowsize"), const_cast<char*>("0.7"));

    std::vector<Agnode_t*> made;
    made.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const LayoutNode& n = nodes[i];
        // Named by index, because agnode returns the existing node when a name repeats, and titles
        // or ids may be equal.
        const std::string name = "n" + std::to_string(i);
        Agnode_t* v = agnode(g, const_cast<char*>(name.c_str()), 1);
        set(v, "id", n.id);
        set(v, "class", n.classes);
        set(v, "shape", n.note ? "note" : "box");
        set(v, "style", std::string(n.note ? "filled" : "rounded,filled") + (n.dashed ? ",dashed" : ""));
        set(v, "fillcolor", n.fill);
        set(v, "color", n.border);
        set(v, "penwidth", n.double_border ? "2" : "1.2");
        if (n.double_border) set(v, "peripheries", "2");
        std::string label = "<B>" + label_text(n.title, 32) + "</B>";
        if (!n.subtitle.empty()) label += "<BR/><FONT POINT-SIZE=\"9\" COLOR=\"#57606a\">" + label_text(n.subtitle, 40) + "</FONT>";
        // Only a string made by agstrdup_html is parsed as markup; through set() the tags would
        // show as text. The node holds its own reference, so this one is released.
        char* html = agstrdup_html(g, const_cast<char*>(label.c_str()));
        agsafeset(v, const_cast<char*>("label"), html, const_cast<char*>(""));
        agstrfree(g, html);
        made.push_back(v);
    }
    for (const LayoutEdge& e : edges) {
        // The null name lets parallel edges between two nodes stay separate. An index outside the
        // nodes makes at() throw std::out_of_range.
        Agedge_t* edge = agedge(g, made.at(e.from), made.at(e.to), nullptr, 1);
        set(edge, "id", e.id);
        set(edge, "class", e.classes);
        set(edge, "color", e.colour);
        if (e.dashed) set(edge, "style", "dashed");
        if (e.bold) set(edge, "penwidth", "2");
    }

    if (gvLayout(context.gvc, g, "dot") != 0) throw SystemError("Graphviz could not lay out the graph: " + graphviz_errors);
    // Set only after success, so that ~Graph never frees a layout that was not made.
    graph.laid_out = true;
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(context.gvc, g, "svg", &data, &length) != 0 || data == nullptr) {
        throw SystemError("Graphviz could not draw the graph: " + graphviz_errors);
    }
    std::string svg(data, length);
    gvFreeRenderData(data);
    // Drops the XML prolog and doctype, which cannot stand inside an HTML body.
    const std::size_t start = svg.find("<svg");
    return start == std::string::npos ? svg : svg.substr(start);
}

}  // namespace olvex::view
