/*
 * Builds one self-contained HTML page from a notebook diff. html_page computes the pipeline graph
 * once and passes it to svg_of for the drawing, summary for the heading and page_data for the JSON
 * that is embedded next to the page's script. Cells are referred to by their index in d.cells
 * throughout: the drawn flags, the SVG ids and the JSON array share that numbering. Text from the
 * notebook is escaped according to where it lands: HTML text, JSON or a Graphviz label.
 */
#include "html_page.hpp"

#include <algorithm>

#include "conflict_regions.hpp"
#include "graph_layout.hpp"
#include "line_diff.hpp"
#include "olvex/json/writer.hpp"
#include "page_assets.hpp"
#include "text_view.hpp"

namespace olvex::view {

namespace {

using json::Value;

// An unchanged status covers the case where something other than the source differs, which
// touched() reports; that becomes "changed". look_of and summary compare against these exact
// words, so a new word must be added there too.
const char* word_of(const CellChange& c) {
    if (c.status == Status::Unchanged && c.touched()) return "changed";
    return status_name(c.status);
}

const char* word_of(const ParameterChange& p) {
    if (p.status == Status::Unchanged && p.type_changed) return "changed";
    return status_name(p.status);
}

// Plain maps to 0, which row leaves out of its output.
int region_code(Region r) {
    switch (r) {
        case Region::Marker: return 1;
        case Region::Current: return 2;
        case Region::Base: return 3;
        case Region::Incoming: return 4;
        case Region::Plain: break;
    }
    return 0;
}

// A row has two elements, or three inside a conflict: a '+' line "x" on the current side becomes
// ["+", "x", 2], and the same line outside any conflict ["+", "x"]. Leaving the code out keeps
// ordinary rows short.
Value row(char op, std::string_view text, Region region) {
    Value r = Value::array({Value(std::string(1, op)), Value(text)});
    if (const int code = region_code(region)) r.as_array().push_back(Value(code));
    return r;
}

// The source lines as rows: '=' on both sides, '-' only before, '+' only after. A changed
// source comes whole (all lines as context), so that the page can show it side by side.
Value source_rows(const NotebookDiff& d, const CellChange& c, std::string& note) {
    const CellInfo* a = d.prev_of(c);
    const CellInfo* b = d.current_of(c);
    Value rows = Value::array();
    json::Array& out = rows.as_array();
    auto whole = [&](const CellInfo& cell, char op) {
        const auto lines = split_lines(cell.source);
        const auto regions = conflict_regions(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(row(op, lines[i], regions[i]));
    };
    // At least one side must exist. A cell without a previous side gets '+' only if its status is
    // Added; otherwise it counts as plain content and gets '='. A cell without a current side gets
    // '-', and one present on both sides with unmodified source gets '='.
    if (a == nullptr || b == nullptr || c.status != Status::Modified) {
        whole(b != nullptr ? *b : *a, a == nullptr && c.status == Status::Added ? '+' : b == nullptr ? '-' : '=');
        return rows;
    }
    const auto old_lines = split_lines(a->source), new_lines = split_lines(b->source);
    // The context is as long as the longer side, so no unchanged line is dropped: with 3 old and 5
    // new lines, 5 lines of context are asked for.
    const LineDiff diff = diff_lines(a->source, b->source, static_cast<int>(std::max(old_lines.size(), new_lines.size())));
    // The source counts as modified, yet no line differs. The note tells the reader why the rows
    // below show no change.
    if (diff.hunks.empty()) {
        note = diff.last_line_end_only ? "only the line feed after the last line differs" : "the same text, split into other lines";
        whole(*b, '=');
        return rows;
    }
    std::vector<std::string_view> shown;  // the lines as the current side reads, for the regions
    for (const Hunk& h : diff.hunks) {
        for (const DiffLine& l : h.lines) shown.push_back(l.text);
    }
    const auto regions = conflict_regions(shown);
    // Runs on across the hunks. The list above was filled in the same order with one entry per
    // line, so regions[i] belongs to the line being written.
    std::size_t i = 0;
    for (const Hunk& h : diff.hunks) {
        for (const DiffLine& l : h.lines) {
            out.push_back(row(l.origin == ' ' ? '=' : l.origin, l.text, regions[i++]));
        }
    }
    return rows;
}

Value texts(const std::vector<std::string>& items) {
    Value a = Value::array();
    for (const std::string& s : items) a.as_array().push_back(Value(s));
    return a;
}

// A parent with a missing or empty name is shown by its id in brackets. An empty change means that
// the link is the same on both sides.
Value link(const ParentLink& p, const char* change) {
    return Value::object({{"name", Value(p.name && !p.name->empty() ? *p.name : "[" + p.id + "]")},
                          {"known", Value(p.resolved)},
                          {"change", Value(change)}});
}

// Builds the JSON object of one cell. The first six keys, the parents and the rows are always
// there; the others are set only when they have something to tell, so a missing key means nothing
// to show.
Value cell_data(const NotebookDiff& d, const CellChange& c, bool drawn) {
    const CellInfo& shown = d.shown(c);
    const CellInfo* a = d.prev_of(c);
    const CellInfo* b = d.current_of(c);
    Value o = Value::object({{"type", Value(shown.type)},
                             {"id", Value(shown.has_id ? shown.id : std::string())},
                             {"name", shown.name ? Value(*shown.name) : Value()},
                             {"word", Value(word_of(c))},
                             {"conflict", Value(mark_note(shown.mark()))},
                             {"drawn", Value(drawn)}});
    json::Object& m = o.as_object();
    if (shown.source_conflict) m.set("source_conflict", Value(true));
    // Reads the previous side without a null test, so renamed may be set only on a cell that has
    // both sides. The same holds for recoloured and outputs_changed below.
    if (c.renamed) m.set("prev_name", a->name ? Value(*a->name) : Value());

    Value parents = Value::array();
    if (a != nullptr && b != nullptr) {
        // Current parents come first in their own order, then the removed ones. With parents A, B
        // before and B, C now, the list is B (no change), C (added), A (removed). Links are
        // matched by key, not by the displayed name.
        for (const ParentLink& p : b->parents) {
            bool added = false;
            for (const ParentLink& q : c.added_parents) added = added || q.key == p.key;
            parents.as_array().push_back(link(p, added ? "added" : ""));
        }
        for (const ParentLink& p : c.removed_parents) parents.as_array().push_back(link(p, "removed"));
    } else {
        // With one side only, all links share one fate: removed with the cell, added with it, or
        // unmarked when the cell has no previous side but is not Added.
        const char* change = a == nullptr ? (c.status == Status::Added ? "added" : "") : "removed";
        for (const ParentLink& p : shown.parents) parents.as_array().push_back(link(p, change));
    }
    m.set("parents", parents);

    // Both keys are written even when one side has no colour; a null then tells that the colour
    // was newly set or taken away.
    if (c.recoloured) {
        m.set("prev_colour", a->colour ? Value(*a->colour) : Value());
        m.set("colour", b->colour ? Value(*b->colour) : Value());
    } else if (shown.colour) {
        m.set("colour", Value(*shown.colour));
    }
    if (a != nullptr && b != nullptr) {
        if (!c.added_comments.empty()) m.set("comments_added", texts(c.added_comments));
        if (!c.removed_comments.empty()) m.set("comments_removed", texts(c.removed_comments));
        // Comments of the current side that are not among the added ones. The match is by text, so
        // with current "x", "y" and added "y" only "x" is kept, and a second "y" would be left out
        // too.
        std::vector<std::string> kept;
        for (const std::string& t : b->comments) {
            if (std::find(c.added_comments.begin(), c.added_comments.end(), t) == c.added_comments.end()) kept.push_back(t);
        }
        if (!kept.empty()) m.set("comments", texts(kept));
    } else if (!shown.comments.empty()) {
        m.set("comments", texts(shown.comments));
    }
    if (c.outputs_changed) {
        // The outputs are described by a short text that can be equal although the outputs differ.
        // Then "changed (...)" is written, as an arrow between two equal texts would say nothing.
        const std::string from = a->outputs.empty() ? "none" : a->outputs, to = b->outputs.empty() ? "none" : b->outputs;
        m.set("outputs", Value(from == to ? "changed (" + to + ")" : from + " \xe2\x86\x92 " + to));
    } else if (!shown.outputs.empty()) {
        m.set("outputs", Value(shown.outputs));
    }
    if (!c.metadata_changed.empty()) m.set("metadata", texts(c.metadata_changed));
    std::string note;
    m.set("rows", source_rows(d, c, note));
    if (!note.empty()) m.set("source_note", Value(note));
    return o;
}

Value parameter_data(const NotebookDiff& d, const ParameterChange& p) {
    const Parameter& shown = d.shown(p);
    Value o = Value::object({{"name", Value(shown.name)},
                             {"word", Value(word_of(p))},
                             {"type", Value(shown.type)},
                             {"value", Value(shown.value)},
                             {"conflict", Value(mark_note(shown.mark()))}});
    // kNone marks a side on which the parameter does not exist; it must be ruled out before p.prev
    // is used as an index.
    if (p.prev != ParameterChange::kNone && p.current != ParameterChange::kNone) {
        const Parameter& a = d.prev.parameters[p.prev];
        if (p.type_changed) o.as_object().set("prev_type", Value(a.type));
        if (p.status == Status::Modified) o.as_object().set("prev_value", Value(a.value));
    }
    return o;
}

struct Look {
    const char* fill;
    const char* border;
};

// Compared as string_view, since == on the pointers would compare addresses. Any word not listed,
// "unchanged" among them, gets the neutral grey.
Look look_of(const char* word) {
    const std::string_view w = word;
    if (w == "added") return {"#dafbe1", "#2da44e"};
    if (w == "removed") return {"#ffebe9", "#cf222e"};
    if (w == "modified") return {"#fff8c5", "#bf8700"};
    if (w == "changed") return {"#ddf4ff", "#0969da"};
    return {"#f6f8fa", "#8c959f"};
}

std::string svg_of(const NotebookDiff& d, const PipelineGraph& g) {
    std::vector<LayoutNode> nodes;
    // Maps a cell's index to its place among the drawn nodes, because graph edges name cells while
    // LayoutEdge wants node indices. If the second of three cells is not drawn, this holds 0, -1,
    // 1.
    std::vector<std::size_t> node_of(d.cells.size(), static_cast<std::size_t>(-1));
    for (std::size_t e = 0; e < d.cells.size(); ++e) {
        if (!g.drawn[e]) continue;
        const CellChange& c = d.cells[e];
        const CellInfo& shown = d.shown(c);
        const char* word = word_of(c);
        const bool conflict = shown.mark() != front::NameMark::None || shown.source_conflict;
        LayoutNode n;
        // Carries the index in d.cells, not in nodes, so it matches the cell's place in the array
        // that page_data writes even when some cells are not drawn.
        n.id = "cell-" + std::to_string(e);
        n.classes = std::string("status-") + status_name(c.status) + (c.status == Status::Unchanged && c.touched() ? " touched" : "") +
                    (conflict ? " conflict" : "") + (shown.is_code() ? "" : " " + shown.type);
        n.title = shown.name && !shown.name->empty() ? *shown.name : shown.type + (shown.has_id ? " [" + short_id(shown.id) + "]" : "");
        // The short id appears here only when the title shows the name; otherwise the title
        // already carries it.
        n.subtitle = (shown.has_id && shown.name && !shown.name->empty() ? short_id(shown.id) + " \xc2\xb7 " : std::string()) + word;
        const Look look = look_of(word);
        n.fill = look.fill;
        // A conflict overrides the border colour only; the fill still tells the kind of change.
        n.border = conflict ? "#cf222e" : look.border;
        n.dashed = c.status == Status::Removed;
        n.double_border = conflict;
        n.note = !shown.is_code();
        node_of[e] = nodes.size();
        nodes.push_back(std::move(n));
    }
    std::vector<LayoutEdge> edges;
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
        const GraphEdge& e = g.edges[i];
        // An edge needs both ends drawn. Without this test the -1 in node_of would reach
        // layout_svg, whose at() throws.
        if (!g.drawn[e.parent] || !g.drawn[e.child]) continue;
        LayoutEdge le;
        le.from = node_of[e.parent];
        le.to = node_of[e.child];
        le.id = "edge-" + std::to_string(i);
        le.classes = std::string("link-") + status_name(e.status);
        le.colour = e.status == Status::Added ? "#2da44e" : e.status == Status::Removed ? "#cf222e" : "#8c959f";
        le.dashed = e.status == Status::Removed;
        le.bold = e.status != Status::Unchanged;
        edges.push_back(le);
    }
    // Returns an empty string without starting Graphviz; html_page then prints a hint in place of
    // the drawing.
    if (nodes.empty()) return {};
    return layout_svg(nodes, edges);
}

std::string summary(const NotebookDiff& d, const PageOptions& o, const PipelineGraph& g) {
    std::size_t counts[5] = {0, 0, 0, 0, 0};  // added, removed, modified, changed, unchanged
    for (const CellChange& c : d.cells) {
        const std::string_view w = word_of(c);
        // The positions must follow the order of words below; whatever is not one of the four
        // named words is counted as unchanged.
        counts[w == "added" ? 0 : w == "removed" ? 1 : w == "modified" ? 2 : w == "changed" ? 3 : 4]++;
    }
    std::string s = std::to_string(d.cells.size()) + (d.cells.size() == 1 ? " cell" : " cells");
    if (!o.single) {
        const char* words[5] = {"added", "removed", "modified", "changed", "unchanged"};
        std::string parts;
        for (int i = 0; i < 5; ++i) {
            // Zero counts are left out: 2 added and 5 unchanged cells read "7 cells: 2 added, 5
            // unchanged".
            if (counts[i]) parts += (parts.empty() ? "" : ", ") + std::to_string(counts[i]) + " " + words[i];
        }
        if (!parts.empty()) s += ": " + parts;
    }
    std::size_t changed_params = 0;
    // changed() adds 1 or 0 for each parameter.
    for (const ParameterChange& p : d.parameters) changed_params += p.changed();
    s += " \xc2\xb7 " + std::to_string(d.parameters.size()) + (d.parameters.size() == 1 ? " parameter" : " parameters");
    if (!o.single && changed_params) s += ", " + std::to_string(changed_params) + " changed";
    if (!g.complete) {
        s += " \xc2\xb7 the graph draws " + std::to_string(g.drawn_count) + " of them: the changed cells and their neighbours (the list has every cell)";
    }
    return s;
}

}  // namespace

// Both kinds of quotes are escaped, so the result fits inside a quoted attribute as well as
// between tags.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string page_data(const NotebookDiff& d, const PipelineGraph& g, const PageOptions& o) {
    Value cells = Value::array();
    cells.as_array().reserve(d.cells.size());
    // Every cell is written, drawn or not, in the order of d.cells; skipping one would shift the
    // indices that the SVG ids refer to.
    for (std::size_t e = 0; e < d.cells.size(); ++e) cells.as_array().push_back(cell_data(d, d.cells[e], g.drawn[e]));
    Value params = Value::array();
    for (const ParameterChange& p : d.parameters) params.as_array().push_back(parameter_data(d, p));
    Value data = Value::object({{"single", Value(o.single)},
                                {"prev", Value(o.prev_label)},
                                {"current", Value(o.current_label)},
                                {"cells", cells},
                                {"params", params}});
    // The JSON text is ASCII; '<' only occurs inside strings, where its escape reads the same,
    // so no "</script>" can end the element early.
    std::string text = json::to_text(data);
    std::string out;
    // Each '<' grows from one character to six, so a sixteenth of extra room spares most texts a
    // reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '<') out += "\\u003c"; else out += c;
    }
    return out;
}

std::string html_page(const NotebookDiff& d, const PageOptions& o) {
    // Made once, so that the drawing, the summary's count and the drawn flags in the data agree.
    const PipelineGraph g = pipeline_graph(d, o.max_nodes);
    const std::string svg = svg_of(d, g);
    std::string title = o.single ? "olvex show: " + o.title : "olvex diff: " + o.title;
    std::string page;
    page.reserve(svg.size() + 65536);
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Nothing may be fetched: the page is complete as it is.
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
            "script-src 'unsafe-inline'; img-src data:\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The style sheet goes in as it is, since entities are not decoded inside a style element; the
    // title is ordinary text and is escaped.
    page += "<title>" + html_escape(title) + "</title>\n<style>\n" + std::string(kPageCss) + "</style>\n</head>\n<body>\n";
    page += "<header>\n<h1>" + html_escape(o.title);
    if (!o.single) page += " <span class=\"arrow\">" + html_escape(o.prev_label) + " \xe2\x86\x92 " + html_escape(o.current_label) + "</span>";
    page += "</h1>\n<p class=\"summary\">" + html_escape(summary(d, o, g)) + "</p>\n";
    for (const std::string& note : d.notes) page += "<p class=\"notes\">" + html_escape(note) + "</p>\n";
    page += "</header>\n<div class=\"legend\">\n";
    if (!o.single) {
        // Swatches take their colours from look_of, as the nodes do, so legend and graph cannot
        // drift apart.
        for (const char* w : {"added", "removed", "modified", "changed", "unchanged"}) {
            const Look l = look_of(w);
            page += std::string("<span><i class=\"swatch") + (std::string_view(w) == "removed" ? " dashed" : "") +
                    "\" style=\"background:" + l.fill + ";border-color:" + l.border + "\"></i>" + w +
                    (std::string_view(w) == "modified" ? " (source)" : std::string_view(w) == "changed" ? " (name, parents, comments, colour, outputs or metadata)" : "") +
                    "</span>\n";
        }
    }
    page += "<span><i class=\"swatch double\" style=\"background:#f6f8fa\"></i>conflict marked</span>\n";
    if (!o.single) {
        page += "<span><i class=\"stroke\" style=\"border-color:#2da44e\"></i>link added</span>\n";
        page += "<span><i class=\"stroke dashed\" style=\"border-color:#cf222e\"></i>link removed</span>\n";
    }
    page += "<span><i class=\"stroke\" style=\"border-color:#8c959f\"></i>parent \xe2\x86\x92 child</span>\n</div>\n";
    page += "<main>\n<section id=\"graph-pane\">\n<div class=\"toolbar\"><button id=\"fit\" type=\"button\">fit</button>"
            "<button id=\"zoom-in\" type=\"button\">+</button><button id=\"zoom-out\" type=\"button\">\xe2\x88\x92</button>"
            "<span>click a cell for its changes</span></div>\n<div id=\"graph\">\n";
    // Inserted as markup, not escaped: the titles inside it went through label_text before the
    // layout.
    page += svg.empty() ? std::string("<p class=\"hint\">No cells.</p>") : svg;
    page += "</div>\n</section>\n<aside id=\"details\"><p class=\"hint\">Click a cell in the graph, or choose it from the list below.</p></aside>\n</main>\n";
    page += "<div class=\"below\">\n<section id=\"cells-pane\">\n<h2>Cells</h2>\n<div class=\"list-tools\"><input id=\"filter\" type=\"search\" "
            "placeholder=\"filter by name or id\"><label><input id=\"changed-only\" type=\"checkbox\"> changed only</label></div>\n"
            "<ul id=\"cell-list\"></ul>\n</section>\n<section id=\"params-pane\">\n<h2>Parameters</h2>\n<table id=\"params\" class=\"params\"></table>\n</section>\n</div>\n";
    // HTML entities are not decoded inside a script element, so html_escape would corrupt the
    // JSON; page_data does its own escaping of '<'.
    page += "<script type=\"application/json\" id=\"olvex-data\">" + page_data(d, g, o) + "</script>\n";
    // Comes last because an inline script runs as soon as the parser reaches it, when the data
    // element and the panes above must already exist. The text goes in unescaped, so kPageJs must
    // not contain a closing script tag.
    page += "<script>\n" + std::string(kPageJs) + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace olvex::view
