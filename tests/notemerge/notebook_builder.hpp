// Small notebooks for merge tests: a cell builder, a notebook builder, a private directory and
// a helper that runs merge_files on three notebooks with predictable fresh identities.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "olvex/json/reader.hpp"
#include "olvex/json/writer.hpp"
#include "olvex/notemerge/merge.hpp"

namespace olvex::test {

using json::Value;

/// A fresh private directory, removed with its contents at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "notemerge-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// One cell object under construction: C("c1").name("load").src({"a\n", "b"}).
class C {
public:
    explicit C(const std::string& id)
        : cell_(Value::object({{"cell_type", "code"},
                               {"metadata", Value::object({{"canvas", Value::object({{"id", id}})}})},
                               {"source", Value::array()}})) {}

    C& name(const std::string& n) { return canvas("name", Value(n)); }
    C& color(const std::string& c) { return canvas("headerColor", Value(c)); }
    C& comments(const std::string& json_array) { return canvas("comments", json::parse(json_array)); }
    C& parents(const std::string& json_array) { return canvas("parents", json::parse(json_array)); }
    C& canvas(const std::string& key, Value v) {
        canvas_object().set(key, std::move(v));
        return *this;
    }
    C& src(std::vector<std::string> lines) {
        Value a = Value::array();
        for (auto& l : lines) a.as_array().emplace_back(std::move(l));
        return top("source", a);
    }
    C& outputs(const std::string& json_array) { return top("outputs", json::parse(json_array)); }
    C& exec(int n) { return top("execution_count", Value(n)); }
    C& top(const std::string& key, Value v) {
        cell_.as_object().set(key, std::move(v));
        return *this;
    }
    /// An independent copy of the cell object, so that builders can be reused.
    Value json() const { return cell_.deep_copy(); }

private:
    json::Object& canvas_object() {
        return cell_.as_object().at("metadata").as_object().at("canvas").as_object();
    }
    Value cell_;
};

/// A notebook with `cells` and the canvas parameters given as JSON text.
inline Value notebook(const std::vector<C>& cells, const std::string& parameters = "[]") {
    Value items = Value::array();
    for (const C& c : cells) items.as_array().push_back(c.json());
    return Value::object({{"cells", items},
                          {"metadata", Value::object({{"canvas", Value::object({{"parameters", json::parse(parameters)}})}})},
                          {"nbformat", 4}});
}

/// Fresh identities "new-1", "new-2", ... in the order they are drawn.
inline IdSource counting_ids() {
    auto n = std::make_shared<int>(0);
    return [n] { return "new-" + std::to_string(++*n); };
}

/// Writes the three notebooks, merges them with file_path "nb.ipynb" and counting identities,
/// and returns the written document.
struct MergeRun {
    TempDir dir;
    std::string current_path = dir.file("current.ipynb");
    std::string written;  // the current file's text afterwards

    Value run(const Value& base, const Value& current, const Value& incoming, const std::string& file_path = "nb.ipynb") {
        write_text(dir.file("base.ipynb"), json::to_text(base));
        write_text(current_path, json::to_text(current));
        write_text(dir.file("incoming.ipynb"), json::to_text(incoming));
        MergeOptions options;
        options.new_id = counting_ids();
        merge_files(dir.file("base.ipynb"), current_path, dir.file("incoming.ipynb"), file_path, options);
        written = read_text(current_path);
        return json::parse(written);
    }
};

inline const Value& cells_of(const Value& document) { return document.as_object().at("cells"); }

inline const Value& parameters_of(const Value& document) {
    return document.as_object().at("metadata").as_object().at("canvas").as_object().at("parameters");
}

}  // namespace olvex::test
