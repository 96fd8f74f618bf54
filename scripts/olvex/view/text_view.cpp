/*
 * Turns a notebook, or the comparison of two, into readable text. show_text writes the cells and
 * then the parameter table; diff_text writes labels, a tally, notes, the cell entries and the
 * parameters. The show and diff helpers append to one string passed by reference, so the order of
 * calls is the order of the output. Names, ids, comments and source lines go through visible()
 * first and are painted afterwards, because the reverse order would turn the colour sequences into
 * printed escapes.
 */
#include "text_view.hpp"

#include <algorithm>

#include "conflict_regions.hpp"
#include "line_diff.hpp"

namespace olvex::view {

namespace {

const char* const kArrow = " \xe2\x86\x92 ";  // " → "

std::string quoted(const std::string& text) { return "\"" + visible(text) + "\""; }

std::string link_text(const ParentLink& link) {
    // A missing or empty name falls through to the shortened id in brackets, so a link is never
    // shown as blank; an unresolved link says so in either form.
    if (link.name && !link.name->empty()) return visible(*link.name) + (link.resolved ? "" : " (no such cell)");
    return "[" + visible(short_id(link.id)) + "]" + (link.resolved ? "" : " (no such cell)");
}

std::string painted_title(const CellInfo& cell, const Style& s) {
    std::string title = cell.type.empty() ? "cell" : visible(cell.type) + " cell";
    if (cell.name && !cell.name->empty()) {
        // A name with a conflict mark is painted as a conflict instead of a heading. The words
        // added further down carry the same fact when colour is off.
        title += " " + (cell.mark() != front::NameMark::None ? s(Paint::Conflict, quoted(*cell.name)) : s(Paint::Heading, quoted(*cell.name)));
    }
    if (cell.has_id) title += " " + s(Paint::Dim, "[" + visible(short_id(cell.id)) + "]");
    if (cell.mark() != front::NameMark::None) title += "  " + s(Paint::Marker, "(" + mark_note(cell.mark()) + ")");
    if (cell.source_conflict) title += "  " + s(Paint::Marker, "(conflict region in the source)");
    return title;
}

Paint region_paint(Region r) {
    switch (r) {
        case Region::Marker: return Paint::Marker;
        case Region::Current: return Paint::CurrentSide;
        case Region::Incoming: return Paint::IncomingSide;
        case Region::Base: return Paint::BaseSide;
        case Region::Plain: break;
    }
    // Plain ends up here, though show_source prints plain lines without asking for a paint.
    return Paint::Heading;
}

void show_source(const CellInfo& cell, const Style& s, std::string& out) {
    if (cell.source.empty()) {
        out += "  source: (empty)\n";
        return;
    }
    out += "  source:\n";
    const std::vector<std::string_view> lines = split_lines(cell.source);
    // The regions are read by line index below, so this relies on one region for each entry of
    // lines, in the same order.
    const std::vector<Region> regions = conflict_regions(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string text = visible(lines[i]);
        out += "    ";
        out += regions[i] == Region::Plain || !s.colour() ? text : s(region_paint(regions[i]), text);
        out += '\n';
    }
}

void show_cell(const CellInfo& cell, const Style& s, const ShowOptions& o, std::string& out) {
    // Plain output leaves the position out, so a cell's entry does not change merely because
    // another was inserted above it.
    if (!o.plain) out += s(Paint::Dim, std::to_string(cell.position) + ".") + " ";
    out += painted_title(cell, s) + "\n";
    if (!cell.parents.empty()) {
        out += "  parents: ";
        for (std::size_t i = 0; i < cell.parents.size(); ++i) out += (i ? ", " : "") + link_text(cell.parents[i]);
        out += '\n';
    }
    if (cell.colour) out += "  colour: " + visible(*cell.colour) + "\n";
    for (const std::string& c : cell.comments) out += "  comment: " + visible(c) + "\n";
    if (!cell.outputs.empty()) out += "  outputs: " + cell.outputs + "\n";
    show_source(cell, s, out);
}

std::string parameter_name(const Parameter& p, const Style& s) {
    return p.mark() != front::NameMark::None ? s(Paint::Conflict, visible(p.name)) : visible(p.name);
}

// Pads `text` (as shown, without escapes) to `width` columns, counting UTF-8 characters.
std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the two bytes C3 A9
    // of "é" make one column. Only the count is returned; show_parameters does the padding with
    // it.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void show_parameters(const Notebook& nb, const Style& s, const ShowOptions& o, std::string& out) {
    if (nb.parameters.empty()) return;
    out += "parameters:\n";
    // 4 is the length of the headings "name" and "type". Starting there keeps the subtractions
    // below from wrapping around when the names or types are shorter.
    std::size_t wn = 4, wt = 4;
    if (!o.plain) {
        for (const Parameter& p : nb.parameters) {
            wn = std::max(wn, columns(visible(p.name)));
            wt = std::max(wt, columns(visible(p.type)));
        }
        out += "  " + s(Paint::Dim, "name" + std::string(wn - 4 + 2, ' ') + "type" + std::string(wt - 4 + 2, ' ') + "value") + "\n";
    }
    for (const Parameter& p : nb.parameters) {
        const std::string name = visible(p.name), type = visible(p.type);
        out += "  " + parameter_name(p, s);
        // The width is measured on the unpainted name, since escape sequences take no columns.
        // With wn 10, a name of 3 columns gets 9 spaces, and the type starts 12 columns after the
        // name does. Plain output uses a fixed gap, so one long name does not shift the other
        // rows.
        out += o.plain ? std::string(2, ' ') : std::string(wn - columns(name) + 2, ' ');
        out += type;
        out += o.plain ? std::string(2, ' ') : std::string(wt - columns(type) + 2, ' ');
        out += visible(p.value);
        if (p.mark() != front::NameMark::None) out += "  " + s(Paint::Marker, "(" + mark_note(p.mark()) + ")");
        out += '\n';
    }
}

// ---- diff ----

struct Word {
    const char* text;
    Paint paint;
};

Word cell_word(const CellChange& c) {
    switch (c.status) {
        case Status::Added: return {"added", Paint::Added};
        case Status::Removed: return {"removed", Paint::Removed};
        case Status::Modified: return {"modified", Paint::Modified};
        case Status::Unchanged: break;
    }
    // "changed" is for cells whose source is the same but something else differs. A cell that is
    // both modified and renamed keeps the word "modified".
    return c.touched() ? Word{"changed", Paint::Changed} : Word{"unchanged", Paint::Dim};
}

std::string hunk_header(const Hunk& h) {
    auto range = [](int start, int lines) {
        // As in a unified diff, a length of 1 is left out: old start 3 with 1 line and new start 3
        // with 2 lines give "@@ -3 +3,2 @@".
        return std::to_string(start) + (lines == 1 ? std::string() : "," + std::to_string(lines));
    };
    return "@@ -" + range(h.old_start, h.old_lines) + " +" + range(h.new_start, h.new_lines) + " @@";
}

void diff_source(const std::string& a, const std::string& b, const Style& s, int context, std::string& out) {
    const LineDiff diff = diff_lines(a, b, context);
    // Tested before the hunks, so this difference gets a sentence of its own whatever the hunks
    // hold.
    if (diff.last_line_end_only) {
        out += "  source: only the line feed after the last line differs\n";
        return;
    }
    if (diff.hunks.empty()) {
        out += "  source: the same text, split into other lines\n";
        return;
    }
    out += "  source:\n";
    for (const Hunk& h : diff.hunks) {
        out += "    " + s(Paint::Frag, hunk_header(h)) + "\n";
        for (const DiffLine& l : h.lines) {
            const std::string text = std::string(1, l.origin) + visible(l.text);
            // Context lines get New here too, but the test below prints them unpainted unless they
            // are conflict markers.
            Paint paint = l.origin == '-' ? Paint::Old : Paint::New;
            // A marker line keeps the marker colour whether it was added, removed or is context;
            // its sign still tells which.
            if (front::is_marker_line(l.text)) paint = Paint::Marker;
            out += "    ";
            out += l.origin == ' ' && paint != Paint::Marker ? text : s(paint, text);
            out += '\n';
        }
    }
}

void parent_list(const char* sign, const std::vector<ParentLink>& links, std::string& line) {
    // The separator depends on the text gathered so far, so a second call continues the list of
    // the first: "+ A", then "- B", gives "+ A, - B".
    for (const ParentLink& p : links) line += (line.empty() ? "" : ", ") + std::string(sign) + link_text(p);
}

void diff_cell(const NotebookDiff& d, const CellChange& c, const Style& s, const DiffTextOptions& o, std::string& out) {
    const Word w = cell_word(c);
    const CellInfo& shown = d.shown(c);
    const CellInfo* a = d.prev_of(c);
    const CellInfo* b = d.current_of(c);
    out += s(w.paint, w.text) + " " + painted_title(shown, s) + "\n";
    // With changed_only off, unchanged cells come through here too and get just their title line.
    if (!c.changed()) return;

    std::string parents;
    if (a != nullptr && b != nullptr) {
        parent_list("+ ", c.added_parents, parents);
        parent_list("- ", c.removed_parents, parents);
    } else {
        // With one version there is nothing to compare, so the cell's whole parent list is shown
        // as added or as removed.
        parent_list(b != nullptr ? "+ " : "- ", shown.parents, parents);
    }
    if (a != nullptr && b != nullptr) {
        if (c.renamed) {
            auto name = [](const CellInfo& x) { return x.name ? quoted(*x.name) : std::string("(no name)"); };
            out += "  name: " + name(*a) + kArrow + name(*b) + "\n";
        }
    }
    if (!parents.empty()) out += "  parents: " + parents + "\n";
    // This flag and outputs_changed may be set only on a change that has both versions, since a
    // and b are dereferenced without a test.
    if (c.recoloured) {
        auto colour = [](const CellInfo& x) { return x.colour ? visible(*x.colour) : std::string("(none)"); };
        out += "  colour: " + colour(*a) + kArrow + colour(*b) + "\n";
    }
    for (const std::string& t : c.added_comments) out += "  " + s(Paint::New, "comment added:") + " " + visible(t) + "\n";
    for (const std::string& t : c.removed_comments) out += "  " + s(Paint::Old, "comment removed:") + " " + visible(t) + "\n";
    if (c.outputs_changed) {
        auto outputs = [](const CellInfo& x) { return x.outputs.empty() ? std::string("none") : x.outputs; };
        const std::string from = outputs(*a), to = outputs(*b);
        // The two descriptions can be equal although the outputs differ; the text is then given
        // once instead of as an arrow between equal words.
        out += "  outputs: " + (from == to ? "changed (" + to + ")" : from + kArrow + to) + "\n";
    }
    if (!c.metadata_changed.empty()) {
        out += "  metadata changed: ";
        for (std::size_t i = 0; i < c.metadata_changed.size(); ++i) out += (i ? ", " : "") + visible(c.metadata_changed[i]);
        out += '\n';
    }
    if (a != nullptr && b != nullptr) {
        // A cell that was only renamed, recoloured or relinked gets no source section.
        if (c.status == Status::Modified) diff_source(a->source, b->source, s, o.context, out);
    } else {
        // The absent version counts as empty text, so the source of an added cell appears as added
        // lines and that of a removed cell as removed lines.
        diff_source(a != nullptr ? a->source : std::string(), b != nullptr ? b->source : std::string(), s, o.context, out);
    }
}

void diff_parameters(const NotebookDiff& d, const Style& s, const DiffTextOptions& o, std::string& out) {
    std::string body;
    for (const ParameterChange& p : d.parameters) {
        if (o.changed_only && !p.changed()) continue;
        const Parameter& shown = d.shown(p);
        const Parameter* a = p.prev != ParameterChange::kNone ? &d.prev.parameters[p.prev] : nullptr;
        const Parameter* b = p.current != ParameterChange::kNone ? &d.current.parameters[p.current] : nullptr;
        Word w{"unchanged", Paint::Dim};
        if (p.status == Status::Added) w = {"added", Paint::Added};
        if (p.status == Status::Removed) w = {"removed", Paint::Removed};
        if (p.status == Status::Modified) w = {"modified", Paint::Modified};
        // The status follows the value alone, so a change of type needs its own test. If both
        // changed, the word stays "modified" and the type still shows its arrow.
        if (p.status == Status::Unchanged && p.type_changed) w = {"changed", Paint::Changed};
        std::string type = visible(shown.type), value = visible(shown.value);
        if (a != nullptr && b != nullptr) {
            if (p.type_changed) type = visible(a->type) + kArrow + visible(b->type);
            // Only the value is painted by side; an added or removed parameter keeps the plain
            // value set above.
            if (p.status == Status::Modified) value = s(Paint::Old, visible(a->value)) + kArrow + s(Paint::New, visible(b->value));
        }
        body += "  " + s(w.paint, w.text) + " " + parameter_name(shown, s) + " (" + type + ") = " + value;
        if (shown.mark() != front::NameMark::None) body += "  " + s(Paint::Marker, "(" + mark_note(shown.mark()) + ")");
        body += '\n';
    }
    // The rows are gathered apart from out so that the heading is left off when changed_only skips
    // them all.
    if (!body.empty()) out += "parameters:\n" + body;
}

std::string counts(const std::vector<std::pair<const char*, std::size_t>>& items) {
    std::string out;
    for (const auto& [word, n] : items) {
        // Zero counts are dropped: 2 added, 0 removed and 1 modified give "2 added, 1 modified",
        // and zeros alone give "none".
        if (n == 0) continue;
        out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + word;
    }
    return out.empty() ? "none" : out;
}

}  // namespace

std::string short_id(const std::string& id) {
    if (id.size() <= 12) return id;
    // Ids of up to 12 bytes stay whole; longer ones are cut to 8 bytes or a little less. The loop
    // steps back over continuation bytes so that no UTF-8 character is split: if a two-byte
    // character fills bytes 7 and 8, the cut moves to 7.
    std::size_t cut = 8;
    while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xC0) == 0x80) --cut;
    return id.substr(0, cut);
}

std::string mark_note(front::NameMark mark) {
    switch (mark) {
        case front::NameMark::Current: return "conflict: current side";
        case front::NameMark::Incoming: return "conflict: incoming side";
        case front::NameMark::Both: return "conflict: both sides";
        case front::NameMark::None: break;
    }
    // An unmarked name gives empty text; the callers here test the mark first, so they never print
    // empty parentheses.
    return {};
}

// Sharing painted_title keeps this title the same, word for word, as the one in the coloured
// views.
std::string cell_title(const CellInfo& cell) { return painted_title(cell, Style(false)); }

std::string show_text(const Notebook& nb, const Style& s, const ShowOptions& o) {
    std::string out;
    if (!o.plain) {
        std::size_t code = nb.code_cells();
        std::string line = (o.title.empty() ? std::string("notebook") : "notebook " + visible(o.title)) + ": " +
                           std::to_string(nb.cells.size()) + (nb.cells.size() == 1 ? " cell" : " cells") + " (" +
                           std::to_string(code) + " code), " + std::to_string(nb.parameters.size()) +
                           (nb.parameters.size() == 1 ? " parameter" : " parameters");
        out += s(Paint::Meta, line) + "\n\n";
    }
    for (const CellInfo& cell : nb.cells) {
        show_cell(cell, s, o, out);
        // The blank line after each cell also sets the parameter table apart from the last one.
        out += '\n';
    }
    show_parameters(nb, s, o, out);
    return out;
}

std::string diff_text(const NotebookDiff& d, const Style& s, const DiffTextOptions& o) {
    std::string out;
    // One label is enough for both header lines to be written; the other then has nothing after
    // its sign.
    if (!o.prev_label.empty() || !o.current_label.empty()) {
        out += s(Paint::Meta, "--- " + visible(o.prev_label)) + "\n";
        out += s(Paint::Meta, "+++ " + visible(o.current_label)) + "\n";
    }
    std::size_t added = 0, removed = 0, modified = 0, changed = 0, unchanged = 0;
    for (const CellChange& c : d.cells) {
        switch (c.status) {
            case Status::Added: ++added; break;
            case Status::Removed: ++removed; break;
            case Status::Modified: ++modified; break;
            // The conditional yields the chosen counter itself, not a copy, so the increment
            // reaches it. This split matches the words that cell_word picks.
            case Status::Unchanged: ++(c.touched() ? changed : unchanged); break;
        }
    }
    std::size_t p_added = 0, p_removed = 0, p_modified = 0, p_changed = 0, p_unchanged = 0;
    for (const ParameterChange& p : d.parameters) {
        switch (p.status) {
            case Status::Added: ++p_added; break;
            case Status::Removed: ++p_removed; break;
            case Status::Modified: ++p_modified; break;
            case Status::Unchanged: ++(p.type_changed ? p_changed : p_unchanged); break;
        }
    }
    // The tally covers the whole comparison, so with changed_only it still counts the unchanged
    // cells that the loop below leaves out.
    out += "cells: " + counts({{"added", added}, {"removed", removed}, {"modified", modified}, {"changed", changed}, {"unchanged", unchanged}});
    out += "; parameters: " + counts({{"added", p_added}, {"removed", p_removed}, {"modified", p_modified}, {"changed", p_changed}, {"unchanged", p_unchanged}}) + "\n";
    for (const std::string& note : d.notes) out += "note: " + visible(note) + "\n";
    for (const CellChange& c : d.cells) {
        if (o.changed_only && !c.changed()) continue;
        diff_cell(d, c, s, o, out);
    }
    diff_parameters(d, s, o, out);
    return out;
}

}  // namespace olvex::view
