#include "conflict_view.hpp"

#include <optional>
#include <ostream>
#include <unordered_map>

#include "cli_support.hpp"
#include "olvex/cell.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"
#include "resolve_report.hpp"

namespace olvex::front {

namespace {

constexpr std::size_t kMaxSourceLines = 40;

const json::Value* member(const json::Value& v, std::string_view key) {
    return v.is_object() ? v.as_object().find(key) : nullptr;
}

const json::Value* canvas_member(const json::Value& cell, std::string_view key) {
    const json::Value* metadata = member(cell, "metadata");
    const json::Value* canvas = metadata ? member(*metadata, "canvas") : nullptr;
    return canvas ? member(*canvas, key) : nullptr;
}

std::string text_of(const json::Value* v) {
    return v != nullptr && v->is_string() ? std::string(v->as_string_view()) : std::string();
}

const json::Array* cells_of(const json::Value& doc) {
    const json::Value* cells = member(doc, "cells");
    return cells != nullptr && cells->is_array() ? &cells->as_array() : nullptr;
}

// The cell of `doc` with canvas id `id`, or else (when `by_name`) the first cell named `name`.
std::optional<json::Value> find_cell(const json::Value& doc, const std::string& id, const std::string& name, bool by_name) {
    const json::Array* cells = cells_of(doc);
    if (cells == nullptr) return std::nullopt;
    for (const json::Value& c : *cells) {
        if (!id.empty() && text_of(canvas_member(c, "id")) == id) return c;
    }
    if (!by_name || name.empty()) return std::nullopt;
    for (const json::Value& c : *cells) {
        if (text_of(canvas_member(c, "name")) == name) return c;
    }
    return std::nullopt;
}

// The lines of a cell's source, without their line feeds.
std::vector<std::string> source_lines(const json::Value& cell) {
    std::string text;
    try {
        const json::Value source = Cell(cell).source();
        for (const json::Value& item : source.as_array()) {
            if (item.is_string()) text += item.as_string_view();
        }
    } catch (const Error&) {
        return {"(a source that is not text)"};
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

void show_lines(std::ostream& out, const std::vector<std::string>& lines, std::size_t from, std::size_t to,
                const std::string& indent) {
    if (from == to) out << indent << "(no lines)\n";
    for (std::size_t i = from; i < to && i < from + kMaxSourceLines; ++i) {
        out << indent << "| " << cli::one_line(lines[i]) << "\n";
    }
    if (to - from > kMaxSourceLines) out << indent << "... " << (to - from - kMaxSourceLines) << " more lines\n";
}

// The names of a version's cells by canvas id, for telling parent links by name.
std::unordered_map<std::string, std::string> names_by_id(const json::Value& doc) {
    std::unordered_map<std::string, std::string> out;
    if (const json::Array* cells = cells_of(doc)) {
        for (const json::Value& c : *cells) out.emplace(text_of(canvas_member(c, "id")), text_of(canvas_member(c, "name")));
    }
    return out;
}

std::string quoted(const std::string& s) { return "\"" + cli::one_line(s) + "\""; }

std::string parents_text(const json::Value& cell, const std::unordered_map<std::string, std::string>& names) {
    const json::Value* parents = canvas_member(cell, "parents");
    if (parents == nullptr || !parents->is_array() || parents->as_array().empty()) return "(none)";
    std::string out;
    for (const json::Value& p : parents->as_array()) {
        const std::string id = text_of(member(p, "id"));
        const auto found = names.find(id);
        std::string shown = found != names.end() && !found->second.empty() ? quoted(found->second)
                            : !text_of(member(p, "name")).empty() ? quoted(text_of(member(p, "name")))
                                                                    : "id " + quoted(id);
        out += (out.empty() ? "" : ", ") + shown;
    }
    return out;
}

std::string json_text(const json::Value* v) { return v == nullptr ? "(none)" : cli::one_line(json::to_text(*v)); }

// One side of a cell, as the view shows it: each field as a line of text, the source apart.
struct CellSide {
    std::vector<std::pair<const char*, std::string>> fields;
    std::vector<std::string> source;
};

CellSide side_of_cell(const json::Value& cell, const json::Value& doc) {
    CellSide s;
    const std::string name = text_of(canvas_member(cell, "name"));
    s.fields = {
        {"name", name.empty() ? "(none)" : quoted(name)},
        {"type", text_of(member(cell, "cell_type"))},
        {"parents", parents_text(cell, names_by_id(doc))},
        {"colour", json_text(canvas_member(cell, "headerColor"))},
        {"comments", json_text(canvas_member(cell, "comments"))},
    };
    s.source = source_lines(cell);
    return s;
}

void show_side(std::ostream& out, const char* title, const std::optional<CellSide>& side, const CellSide* other) {
    out << "  " << title << ":\n";
    if (!side) {
        out << "    (not there: this side removed the cell)\n";
        return;
    }
    for (std::size_t i = 0; i < side->fields.size(); ++i) {
        const auto& [field, value] = side->fields[i];
        if (other != nullptr && i > 0 && other->fields[i].second == value) continue;
        out << "    " << field << std::string(10 - std::string_view(field).size(), ' ') << value << "\n";
    }
    if (other == nullptr || other->source != side->source) {
        out << "    source (" << side->source.size() << " line" << (side->source.size() == 1 ? "" : "s") << ")\n";
        show_lines(out, side->source, 0, side->source.size(), "      ");
    }
}

void show_cells(std::ostream& out, const olvex::Conflict& c, const std::array<json::Value, 3>& versions) {
    const bool by_name = c.kind == ConflictKind::NameClash;
    std::optional<CellSide> sides[2];
    for (int i = 0; i < 2; ++i) {
        const json::Value& doc = versions[static_cast<std::size_t>(i) + 1];
        if (std::optional<json::Value> cell = find_cell(doc, c.cell_id, c.name, by_name)) sides[i] = side_of_cell(*cell, doc);
    }
    if (sides[0] && sides[1]) {
        std::string same;
        for (std::size_t i = 1; i < sides[0]->fields.size(); ++i) {
            if (sides[0]->fields[i].second == sides[1]->fields[i].second) same += (same.empty() ? "" : ", ") + std::string(sides[0]->fields[i].first);
        }
        if (sides[0]->source == sides[1]->source) same += (same.empty() ? "" : ", ") + std::string("source");
        if (!same.empty()) out << "  the same on both sides: " << same << "\n";
    }
    show_side(out, "current side (ours)", sides[0], sides[1] ? &*sides[1] : nullptr);
    show_side(out, "incoming side (theirs)", sides[1], sides[0] ? &*sides[0] : nullptr);
}

bool starts(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// The conflicting regions of a merged source, as git merge-file writes them.
void show_regions(std::ostream& out, const olvex::Conflict& c, const json::Value& merged) {
    const std::optional<json::Value> cell = find_cell(merged, c.cell_id, c.name, true);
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
                middle = j;
            } else if (starts(lines[j], ">>>>>>> ") && middle != lines.size()) {
                end = j;
                break;
            }
        }
        if (end == lines.size()) break;
        out << "  lines in conflict in the source, region " << ++number << " (merged lines " << i + 1 << " to "
            << end + 1 << "):\n    current side (ours):\n";
        show_lines(out, lines, i + 1, std::min(base, middle), "      ");
        out << "    incoming side (theirs):\n";
        show_lines(out, lines, middle + 1, end, "      ");
        i = end;
    }
}

void show_parameter(std::ostream& out, const std::string& name, const std::array<json::Value, 3>& versions) {
    static const char* titles[3] = {"ancestor", "current side (ours)", "incoming side (theirs)"};
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value* p = find_parameter(versions[i], name);
        out << "  " << titles[i] << ": ";
        if (p == nullptr) {
            out << "(not there)\n";
            continue;
        }
        std::string fields;
        for (const json::Object::Member& m : p->as_object()) {
            if (m.key != "name") fields += (fields.empty() ? "" : ", ") + cli::one_line(m.key) + " " + json_text(&m.value);
        }
        out << (fields.empty() ? "(no members but its name)" : fields) << "\n";
    }
}

}  // namespace

const json::Value* find_parameter(const json::Value& doc, const std::string& name) {
    const json::Value* metadata = member(doc, "metadata");
    const json::Value* canvas = metadata ? member(*metadata, "canvas") : nullptr;
    const json::Value* parameters = canvas ? member(*canvas, "parameters") : nullptr;
    if (parameters == nullptr || !parameters->is_array()) return nullptr;
    const json::Value* found = nullptr;
    for (const json::Value& p : parameters->as_array()) {
        if (text_of(member(p, "name")) == name) found = &p;
    }
    return found;
}

std::vector<ConflictGroup> undecided_groups(const MergeResult& result) {
    std::vector<ConflictGroup> groups;
    for (const olvex::Conflict& c : result.conflicts) {
        if (c.decided) continue;
        const bool parameter = c.kind == ConflictKind::Parameter;
        const bool unnamed = !parameter && c.name.empty();
        const std::string& key = unnamed ? c.cell_id : c.name;
        ConflictGroup* group = nullptr;
        for (ConflictGroup& g : groups) {
            if (g.parameter == parameter && g.name == key) group = &g;
        }
        if (group == nullptr) group = &groups.emplace_back(ConflictGroup{parameter, key, unnamed, {}});
        group->conflicts.push_back(c);
    }
    return groups;
}

std::vector<std::string> names_of(const olvex::Conflict& c, const std::array<json::Value, 3>& versions) {
    std::vector<std::string> out = {c.name, c.other_name, c.cell_id, c.other_cell_id};
    for (const json::Value& doc : versions) {
        if (std::optional<json::Value> cell = find_cell(doc, c.cell_id, "", false)) {
            out.push_back(text_of(canvas_member(*cell, "name")));
        }
    }
    std::erase(out, std::string());
    return out;
}

void show_group(std::ostream& out, const ConflictGroup& group, const std::array<json::Value, 3>& versions,
                const json::Value& merged) {
    if (group.parameter) {
        out << "  " << conflict_reason(group.conflicts.front(), versions) << "\n";
        show_parameter(out, group.name, versions);
        return;
    }
    bool cells_shown = false;
    for (const olvex::Conflict& c : group.conflicts) {
        out << "  " << conflict_reason(c, versions) << "\n";
        if (c.kind == ConflictKind::SourceRegion) {
            show_regions(out, c, merged);
        } else if (!cells_shown) {
            show_cells(out, c, versions);
            cells_shown = true;
        }
    }
}

}  // namespace olvex::front
