/*
 * Scans a parsed notebook for traces of an unfinished merge and returns them as a list of places
 * and descriptions. find_conflicts walks the cells, then the parameters, and both append to one
 * output vector, so the order of the calls is the order of the report. Names are searched for
 * marks as substrings, while sources are split into lines that marker_of classifies. Leftover
 * conflicts are returned as data; exceptions are kept for a document of the wrong shape.
 */
#include "conflict_check.hpp"

#include "cli_support.hpp"
#include "olvex/cell.hpp"
#include "olvex/errors.hpp"

namespace olvex::front {

namespace {

constexpr std::string_view kCurrentMark = "<<< ";
constexpr std::string_view kIncomingMark = ">>> ";

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix just compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The object under `key`, or nullptr when it is absent or null; TypeError for another kind.
const json::Object* object_member(const json::Object& o, const char* key) {
    const json::Value* v = o.find(key);
    if (v == nullptr || v->is_null()) return nullptr;
    return &v->as_object(key);
}

// What is wrong with a name, or nothing.
std::string name_marks(const std::string& name) {
    switch (name_mark(name)) {
        case NameMark::Both: return "the name carries both conflict marks (\"<<< \" and \">>> \")";
        case NameMark::Current: return "the name carries the conflict mark \"<<< \" (the current side)";
        case NameMark::Incoming: return "the name carries the conflict mark \">>> \" (the incoming side)";
        case NameMark::None: break;
    }
    return {};
}

// The numbers (from 1) of the source lines that are marker lines. Items of the source are
// joined first, so an item holding several lines is read line by line. A separator line
// ("=======", "|||||||") counts only inside a region, after a "<<<<<<< " line and before its
// ">>>>>>> " line: elsewhere it is text (a heading underline, say).
std::vector<std::size_t> marker_lines(const json::Value& source) {
    std::string text;
    for (const json::Value& item : source.as_array()) text += item.as_string_view("source");
    std::vector<std::size_t> found;
    // For the source "a\n<<<<<<< x\nb\n=======\nc\n>>>>>>> y\n" the result is 2, 4, 6. The final
    // line feed leaves one more empty line to look at, which is no marker.
    std::size_t number = 1, start = 0;
    bool in_region = false;
    while (start <= text.size()) {
        const std::size_t nl = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (is_marker_line(line)) {
            const bool opens = starts_with(line, "<<<<<<< "), closes = starts_with(line, ">>>>>>> ");
            // Opening and closing lines count wherever they stand, so a half-removed region is
            // still reported. Only the separator and the ancestor line depend on in_region.
            if (opens || closes || in_region) found.push_back(number);
            if (opens) in_region = true;
            if (closes) in_region = false;
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
        ++number;
    }
    return found;
}

std::string quoted(const std::string& name) { return "\"" + cli::one_line(name) + "\""; }

void check_cell(const json::Value& cell_value, std::size_t number, std::vector<Conflict>& out) {
    if (!cell_value.is_object()) {
        throw TypeError("cells", std::string("must hold cell objects, not ") + json::kind_name(cell_value.kind()));
    }
    const Cell cell(cell_value);
    std::optional<std::string> name;
    if (const json::Object* metadata = object_member(cell_value.as_object(), "metadata")) {
        if (const json::Object* canvas = object_member(*metadata, "canvas")) {
            const json::Value* n = canvas->find("name");
            // A name that is not a string is treated like a missing one: the cell is then labelled
            // by its number alone and its source is still checked.
            if (n != nullptr && n->is_string()) name = n->as_string();
        }
    }
    // The third cell, named load, is labelled: cell 3 "load".
    const std::string where = "cell " + std::to_string(number) + (name ? " " + quoted(*name) : std::string());
    // The name and the source are checked independently, so one cell can add two entries, the
    // name's first.
    if (name) {
        if (std::string what = name_marks(*name); !what.empty()) out.push_back({where, what});
    }
    const std::vector<std::size_t> lines = marker_lines(cell.source());
    if (!lines.empty()) {
        std::string what = lines.size() == 1 ? "conflict marker in the source, line " : "conflict markers in the source, lines ";
        for (std::size_t i = 0; i < lines.size(); ++i) what += (i ? ", " : "") + std::to_string(lines[i]);
        out.push_back({where, what});
    }
}

void check_parameters(const json::Object& document, std::vector<Conflict>& out) {
    const json::Object* metadata = object_member(document, "metadata");
    const json::Object* canvas = metadata ? object_member(*metadata, "canvas") : nullptr;
    const json::Value* parameters = canvas ? canvas->find("parameters") : nullptr;
    // Parameters are optional: a missing or null object on the way to them, or a null list, means
    // there is nothing to check.
    if (parameters == nullptr || parameters->is_null()) return;
    for (const json::Value& parameter : parameters->as_array("parameters")) {
        if (!parameter.is_object()) {
            throw TypeError("parameters", std::string("must hold parameter objects, not ") + json::kind_name(parameter.kind()));
        }
        const json::Value* name = parameter.as_object().find("name");
        // A parameter without a string name has no name to carry a mark, so it is passed over
        // rather than rejected.
        if (name == nullptr || !name->is_string()) continue;
        const std::string text(name->as_string());
        if (std::string what = name_marks(text); !what.empty()) out.push_back({"parameter " + quoted(text), what});
    }
}

}  // namespace

bool is_marker_line(std::string_view line) noexcept { return marker_of(line) != Marker::None; }

Marker marker_of(std::string_view line) noexcept {
    // Text with CRLF line ends keeps its carriage return when split at line feeds; without this
    // step "=======\r" would fail the whole-line comparison below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (starts_with(line, "<<<<<<< ")) return Marker::Current;
    // No space is required after the bars, because the ancestor's marker may come without a label.
    if (starts_with(line, "|||||||")) return Marker::Base;
    if (line == "=======") return Marker::Separator;
    if (starts_with(line, ">>>>>>> ")) return Marker::Incoming;
    return Marker::None;
}

NameMark name_mark(std::string_view name) noexcept {
    // The mark may stand anywhere in the name, not just at its start: "load >>> old" gives
    // Incoming. The trailing space is part of the mark, so "a<<<b" gives None.
    const bool current = name.find(kCurrentMark) != std::string_view::npos;
    const bool incoming = name.find(kIncomingMark) != std::string_view::npos;
    return current && incoming ? NameMark::Both : current ? NameMark::Current : incoming ? NameMark::Incoming : NameMark::None;
}

std::vector<Conflict> find_conflicts(const json::Value& notebook) {
    if (!notebook.is_object()) {
        throw TypeError("notebook", std::string("must be a JSON object, not ") + json::kind_name(notebook.kind()));
    }
    const json::Object& document = notebook.as_object();
    std::vector<Conflict> out;
    std::size_t number = 0;
    // The number goes up before the call, so cells are counted from 1 as the messages show them.
    for (const json::Value& cell : document.at("cells").as_array("cells")) check_cell(cell, ++number, out);
    check_parameters(document, out);
    return out;
}

}  // namespace olvex::front
