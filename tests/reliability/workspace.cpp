/*
 * Builds a small notebook in memory, gives tests handles to edit it in place, and puts three
 * versions of it on disk in a temporary directory for a merge to work on. A test edits the base,
 * current and incoming documents first and then calls write(), since later edits reach the files
 * only through another write(). After the run, read_bytes() and listing() show what became of the
 * directory, which is removed together with its Workspace.
 */
#include "workspace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"

namespace olvex::testing {

namespace {

// An empty `parent` gives an empty parents list. Otherwise the one entry uses the parent's id as
// its name too, so cell b lists its parent as "a", not "load".
json::Value code_cell(const std::string& id, const std::string& name, const std::string& parent,
                      const std::vector<std::string>& lines) {
    json::Value parents = json::Value::array();
    if (!parent.empty()) parents.as_array().push_back(json::Value::object({{"id", parent}, {"name", parent}}));
    json::Value source = json::Value::array();
    for (const std::string& l : lines) source.as_array().push_back(json::Value(l));
    return json::Value::object({
        {"cell_type", "code"},
        {"execution_count", nullptr},
        {"id", "c-" + id},
        {"metadata", json::Value::object({{"canvas", json::Value::object({{"id", id},
                                                                           {"name", name},
                                                                           {"parents", parents},
                                                                           {"headerColor", "#4a90d9"},
                                                                           {"comments", json::Value::array()}})}})},
        {"outputs", json::Value::array()},
        {"source", source},
    });
}

}  // namespace

// Three cells in a chain, a to b to c, each with two source lines, and two parameters. Tests
// address cells by position, so 0, 1 and 2 are a, b and c; changing the order or the lines changes
// what those tests merge.
json::Value sample_notebook() {
    json::Value cells = json::Value::array({
        code_cell("a", "load", "", {"x = 1\n", "y = 2\n"}),
        code_cell("b", "clean", "a", {"z = x + y\n", "print(z)\n"}),
        code_cell("c", "train", "b", {"fit(z)\n", "save()\n"}),
    });
    json::Value parameters = json::Value::array({
        json::Value::object({{"name", "n"}, {"type", "int"}, {"value", 1}}),
        json::Value::object({{"name", "rate"}, {"type", "float"}, {"value", 0.5}}),
    });
    return json::Value::object({
        {"cells", cells},
        {"metadata", json::Value::object({{"kernelspec", json::Value::object({{"name", "python3"}})},
                                          {"canvas", json::Value::object({{"parameters", parameters}})}})},
        {"nbformat", 4},
        {"nbformat_minor", 5},
    });
}

// The document is taken as const, yet the array returned can be changed, and a change made through
// it is a change to the document itself. canvas_of(), parameters_of() and set_source() rely on the
// same.
json::Array& cells_of(const json::Value& document) { return document.as_object().at("cells").as_array(); }

json::Object& canvas_of(const json::Value& document, std::size_t cell) {
    const json::Value& c = cells_of(document).at(cell);
    return c.as_object().at("metadata").as_object().at("canvas").as_object();
}

json::Array& parameters_of(const json::Value& document) {
    return document.as_object().at("metadata").as_object().at("canvas").as_object().at("parameters").as_array();
}

// Replaces the whole source list and leaves the rest of the cell alone. Each line must bring its
// own line feed, since none is added.
void set_source(const json::Value& document, std::size_t cell, const std::vector<std::string>& lines) {
    json::Value source = json::Value::array();
    for (const std::string& l : lines) source.as_array().push_back(json::Value(l));
    cells_of(document).at(cell).as_object().set("source", source);
}

std::string indented_text(const json::Value& document) {
    // The one-line form with a line break after every top-level member: still JSON, never the
    // merge's own layout.
    std::string out = "{\n";
    bool first = true;
    for (const auto& m : document.as_object()) {
        // The comma goes before each member but the first, so none trails after the last, which
        // JSON would not allow.
        if (!first) out += ",\n";
        first = false;
        // The key goes through the JSON writer as well, which quotes and escapes it. The member
        // "nbformat" thus becomes a line of two spaces, the quoted key, a colon and 4.
        out += "  " + json::to_text(json::Value(m.key)) + ": " + json::to_text(m.value);
    }
    return out + "\n}\n";
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, with no error, so a test that compares
// contents sees a missing file as an empty one.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the names with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

Workspace::Workspace(const std::string& parent) {
    const std::string root = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
    // mkdtemp replaces the six X's in place, so each Workspace has a directory of its own, open to
    // its owner alone until the chmod below lets other users enter.
    std::string tmpl = root + "/olvex-reliability.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + root);
    dir_ = tmpl;
    ::chmod(dir_.c_str(), 0755);
}

Workspace::~Workspace() {
    std::error_code ec;
    // Give back what a test took away (a directory made read-only, a file made unreadable).
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
        ::chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    }
    ::chmod(dir_.c_str(), 0755);
    // The error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

void Workspace::write() const {
    // Only the current file gets the indented layout. As the merge never writes that layout
    // itself, a comparison of bytes shows whether the file was rewritten, even when the notebook
    // in it means the same.
    write_bytes(current_path(), indented_text(current));
    write_bytes(base_path(), json::to_text(base));
    write_bytes(incoming_path(), json::to_text(incoming));
}

std::vector<std::string> Workspace::file_args() const {
    return {"--current-file", current_path(), "--base-file", base_path(), "--incoming-file", incoming_path()};
}

// Names only, sorted, and hidden files count too, so a temporary file left beside the three
// notebooks shows up here.
std::vector<std::string> Workspace::listing() const { return list_dir(dir_); }

}  // namespace olvex::testing
