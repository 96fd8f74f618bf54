// Reads a notebook cell through the installed libraries, catches an error thrown inside the merge
// library by its kind, and diffs two documents (and catches a diff error) when the diff library
// is installed too.
#include <iostream>

#include "olvex/cell.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/reader.hpp"
#include "olvex/notemerge/merge.hpp"
#include "olvex/version.hpp"
#ifdef CONSUMER_HAS_NOTEDIFF
#include "olvex/notediff/diff.hpp"
#endif

// Works as a smoke test of the installed headers and libraries: it parses a notebook, reads its
// cell, provokes errors and prints what it gets. Expected errors are caught by their own type, so
// one of another kind would leave main and end the program abnormally. The diff part is compiled
// only when its macro is defined and reuses the notebook parsed at the start.
int main() {
    const olvex::json::Value notebook = olvex::json::parse(
        R"({"cells": [{"cell_type": "code", "source": [], "metadata": {"canvas": {"id": "a", "name": "load"}}}]})");
    const olvex::Cell cell(notebook.as_object().at("cells").as_array().at(0));
    std::cout << "cell: " << cell.name().value_or("?") << ", version " << olvex::kVersion << "\n";
    // Spelling out the whole type makes the build fail if the signature changes, and taking the
    // address makes the linker find merge_files without calling it.
    olvex::MergeResult (*merge)(const std::string&, const std::string&, const std::string&, const std::string&,
                  const olvex::MergeOptions&) = &olvex::merge_files;
    if (merge == nullptr) return 1;
    try {
        // The base cell has a canvas object without an id, which is the missing key that gets
        // printed.
        olvex::merge_documents(olvex::json::parse(R"({"cells": [{"metadata": {"canvas": {}}}]})"),
                               olvex::json::parse(R"({"cells": []})"), olvex::json::parse(R"({"cells": []})"),
                               "nb.ipynb");
    } catch (const olvex::KeyError& e) {
        std::cout << "merge: KeyError " << e.key() << "\n";
    }
#ifdef CONSUMER_HAS_NOTEDIFF
    const olvex::json::Value empty = olvex::json::parse(R"({"cells": []})");
    const olvex::json::Value diff = olvex::diff_dicts(empty, notebook.deep_copy());
    const olvex::json::Value& first = diff.as_object().at("cells").as_array().at(0);
    std::cout << "diff: "
              << first.as_object().at("metadata").as_object().at("canvas").as_object().at("diff_status").as_string()
              << "\n";
    try {
        olvex::diff_dicts(olvex::json::Value(1), empty);
    } catch (const olvex::TypeError& e) {
        std::cout << "diff: TypeError " << e.argument() << "\n";
    }
#endif
    return 0;
}
