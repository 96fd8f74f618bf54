// A notebook triple in a private directory, for running the merge command on: three documents
// that a test bends, written as files current.ipynb, base.ipynb and incoming.ipynb.
#pragma once

#include <string>
#include <vector>

#include "olvex/json/value.hpp"

namespace olvex::testing {

/// A small pipeline notebook: code cells "a" (load), "b" (clean, parent a) and "c" (train,
/// parent b), each with a two-line source; parameters "n" (1) and "rate" (0.5).
json::Value sample_notebook();

json::Array& cells_of(const json::Value& document);
json::Object& canvas_of(const json::Value& document, std::size_t cell);
json::Array& parameters_of(const json::Value& document);
/// Sets the "source" of cell `cell` to `lines`.
void set_source(const json::Value& document, std::size_t cell, const std::vector<std::string>& lines);

class Workspace {
public:
    /// A fresh directory under `parent` (mode 0755, so another user may read it) holding the
    /// sample notebook as all three versions, not yet written.
    explicit Workspace(const std::string& parent = "");
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string current_path() const { return path("current.ipynb"); }
    std::string base_path() const { return path("base.ipynb"); }
    std::string incoming_path() const { return path("incoming.ipynb"); }

    json::Value current = sample_notebook(), base = sample_notebook(), incoming = sample_notebook();

    /// Writes the three documents. The current one goes out indented with a final line feed,
    /// in a layout the merge never writes, so that a rewritten file cannot pass for untouched.
    void write() const;
    /// The arguments that name the three files.
    std::vector<std::string> file_args() const;
    /// The names in the directory, sorted.
    std::vector<std::string> listing() const;

private:
    std::string dir_;
};

/// `document` in an indented layout with a final line feed (readable, not the merge's form).
std::string indented_text(const json::Value& document);

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
/// The names in `dir`, sorted; empty when it does not exist.
std::vector<std::string> list_dir(const std::string& dir);

}  // namespace olvex::testing
