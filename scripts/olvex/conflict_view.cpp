/*
 * Groups the undecided conflicts of a merge by the cell or parameter they concern and prints each
 * group for a person to decide. undecided_groups runs first; show_group then takes one of its
 * groups and prints a reason for the conflict, followed by a filtered diff of the two sides or the
 * marked regions of the merged source. Filtering works on copies of the diff, so the caller can
 * pass the same one for each group.
 */
#include "conflict_view.hpp"

#include <optional>
#include <ostream>

#include "cli_support.hpp"
#include "olvex/cell.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/view/notebook_diff.hpp"
#include "olvex/view/text_view.hpp"
#include "notebook_lookup.hpp"
#include "resolve_report.hpp"

namespace olvex::front {

namespace {

constexpr std::size_t kMaxSourceLines = 40;

// The lines of a cell's source, without their line feeds.
std::vector<std::string> source_lines(const json::Value& cell) {
    std::string text;
    try {
        // The cell may be malformed, and the view must still be printable: an Error here becomes
        // one placeholder line, and items that are not strings are left out.
        const json::Value source = Cell(cell).source();
        for (const json::Value& item : source.as_array()) {
            if (item.is_string()) text += item.as_string_view();
        }
    } catch (const Error&) {
        return {"(a source that is not text)"};
    }
    std::vector<std::string> lines;
    // The loop stops at the end of the text, so a final line feed adds no empty line: "a\nb\n"
    // gives two lines, and an empty text gives none.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

void show_lines(std::ostream& out, const std::vector<std::string>& lines, std::size_t from, std::size_t to,
                const std::string& indent) {
    // The range is half open, from inclusive and to exclusive, and from must not exceed to, since
    // the unsigned difference below would wrap round. With 45 lines, 40 are printed and the last
    // line says "... 5 more lines".
    if (from == to) out << indent << "(no lines)\n";
    for (std::size_t i = from; i < to && i < from + kMaxSourceLines; ++i) {
        out << indent << "| " << cli::one_line(lines[i]) << "\n";
    }
    if (to - from > kMaxSourceLines) out << indent << "... " << (to - from - kMaxSourceLines) << " more lines\n";
}

std::string json_text(const json::Value* v) { return v == nullptr ? "(none)" : cli::one_line(json::to_text(*v)); }

// The two sides of the cells concerned, as `olvex diff` shows the change from the current to
// the incoming version: what taking the incoming side would change. Its summary line of counts
// is left out: there is one cell or parameter to tell about.
std::string sides_as_diff(const view::NotebookDiff& diff, const view::Style& style) {
    view::DiffTextOptions options;
    options.prev_label = "current side (ours)";
    options.current_label = "incoming side (theirs)";
    const std::string text = view::diff_text(diff, style, options);
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl + 1 - start);
        // rfind with position 0 can match only at the start of the line, so this drops lines that
        // begin with "cells: " and indents the others by two spaces.
        if (line.rfind("cells: ", 0) != 0) out += "  " + line;
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

void show_cells(std::ostream& out, const olvex::Conflict& c, const view::NotebookDiff& sides, const view::Style& style) {
    view::NotebookDiff diff = sides;
    // A cell stays when its id is one of the conflict's two ids or, for a name clash, when it has
    // the clashing name. A cell without an id can stay only through that name test.
    std::erase_if(diff.cells, [&](const view::CellChange& change) {
        const view::CellInfo& cell = diff.shown(change);
        const bool concerned = cell.has_id && (cell.id == c.cell_id || cell.id == c.other_cell_id);
        return !concerned && !(c.kind == ConflictKind::NameClash && cell.name == c.name);
    });
    // The parameters go as well, or a cell's view would list parameter changes that are not part
    // of the question.
    diff.parameters.clear();
    out << sides_as_diff(diff, style);
}

bool starts(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// The conflicting regions of a merged source, as git merge-file writes them.
void show_regions(std::ostream& out, const olvex::Conflict& c, const json::Value& merged) {
    const std::optional<json::Value> cell = find_cell(merged, c.cell_id, c.name);
    if (!cell) return;
    const std::vector<std::string> lines = source_lines(*cell);
    std::size_t number = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!starts(lines[i], "<<<<<<< ")) continue;
        std::size_t base = lines.size(), middle = lines.size(), end = lines.size();
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (starts(lines[j], "||||||| ") || lines[j] == "|||||||") {
                if (base == lines.size()) base = j;
            } else if (lines[j] == "=======" && middle == lines.size()) {
                // Only the first separator counts, so a later "=======" stays part of the incoming
                // text. An end marker is accepted only after a separator has been found.
                middle = j;
            } else if (starts(lines[j], ">>>>>>> ") && middle != lines.size()) {
                end = j;
                break;
            }
        }
        // The search ran to the last line without finding a separator followed by an end marker,
        // so no later start line can have a complete region either.
        if (end == lines.size()) break;
        out << "  lines in conflict in the source, region " << ++number << " (merged lines " << i + 1 << " to "
            << end + 1 << "):\n    current side (ours):\n";
        // The current side ends at the ancestor's marker if there is one, else at the separator;
        // the smaller index covers both. The ancestor's own lines are not printed.
        show_lines(out, lines, i + 1, std::min(base, middle), "      ");
        out << "    incoming side (theirs):\n";
        show_lines(out, lines, middle + 1, end, "      ");
        // The loop's own increment then steps past the end marker, so lines inside a finished
        // region are never taken for a new start.
        i = end;
    }
}

void show_parameter(std::ostream& out, const std::string& name, const std::array<json::Value, 3>& versions,
                    const view::NotebookDiff& sides, const view::Style& style) {
    view::NotebookDiff diff = sides;
    diff.cells.clear();
    std::erase_if(diff.parameters, [&](const view::ParameterChange& p) { return diff.shown(p).name != name; });
    out << sides_as_diff(diff, style);
    std::string fields;
    // The diff covers only the current and incoming versions, so the ancestor's fields are read
    // from its document directly.
    if (const json::Value* p = find_parameter(versions[0], name)) {
        for (const json::Object::Member& m : p->as_object()) {
            if (m.key != "name") fields += (fields.empty() ? "" : ", ") + cli::one_line(m.key) + " " + json_text(&m.value);
        }
    }
    out << "  the ancestor's: " << (fields.empty() ? "(not there)" : fields) << "\n";
}

}  // namespace

std::vector<ConflictGroup> undecided_groups(const MergeResult& result) {
    std::vector<ConflictGroup> groups;
    for (const olvex::Conflict& c : result.conflicts) {
        if (c.decided) continue;
        const bool parameter = c.kind == ConflictKind::Parameter;
        // A cell without a name is keyed by its canvas id, so that two nameless cells do not fall
        // into one group under the empty name.
        const bool unnamed = !parameter && c.name.empty();
        const std::string& key = unnamed ? c.cell_id : c.name;
        ConflictGroup* group = nullptr;
        for (ConflictGroup& g : groups) {
            if (g.parameter == parameter && g.name == key) group = &g;
        }
        // The pointer holds only until the vector next grows, which is why it is looked up afresh
        // for each conflict.
        if (group == nullptr) group = &groups.emplace_back(ConflictGroup{parameter, key, unnamed, {}});
        group->conflicts.push_back(c);
    }
    return groups;
}

void show_group(std::ostream& out, const ConflictGroup& group, const std::array<json::Value, 3>& versions,
                const view::NotebookDiff& sides, const json::Value& merged, const view::Style& style) {
    if (group.parameter) {
        // One reason stands for the whole group; front() relies on the group not being empty,
        // which undecided_groups ensures by adding a conflict as soon as it creates a group.
        out << "  " << conflict_reason(group.conflicts.front(), versions) << "\n";
        show_parameter(out, group.name, versions, sides, style);
        return;
    }
    // The diff of the cells is printed once, for the first conflict that is not a source region;
    // later ones of that sort add just their reason. Each source region conflict prints its own
    // regions.
    bool cells_shown = false;
    for (const olvex::Conflict& c : group.conflicts) {
        out << "  " << conflict_reason(c, versions) << "\n";
        if (c.kind == ConflictKind::SourceRegion) {
            show_regions(out, c, merged);
        } else if (!cells_shown) {
            show_cells(out, c, sides, style);
            cells_shown = true;
        }
    }
}

}  // namespace olvex::front
