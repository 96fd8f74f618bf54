// Fuzz target of olvex check's readers of a notebook: the leftover-conflict check and the
// pipeline graph check, on any JSON text. The properties: each reports or throws one of the
// project's errors, never crashes, and names only cells that the notebook has.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "olvex/conflict_check.hpp"
#include "olvex/errors.hpp"
#include "olvex/graph_check.hpp"
#include "olvex/json/reader.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    __builtin_trap();
}

// The cell number a report names ("cell 12 ..."), or 0.
std::size_t cell_number(const std::string& where) {
    if (where.rfind("cell ", 0) != 0) return 0;
    return std::stoul(where.substr(5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    olvex::json::Value notebook;
    try {
        notebook = olvex::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const olvex::Error&) {
        return 0;
    }
    for (auto check : {&olvex::front::find_conflicts, &olvex::front::find_graph_problems}) {
        try {
            const std::vector<olvex::front::Conflict> found = check(notebook);
            const std::size_t cells = notebook.as_object().at("cells").as_array().size();
            for (const olvex::front::Conflict& c : found) {
                if (cell_number(c.where) > cells) broken("a report names a cell that is not there");
                if (c.what.empty()) broken("a report says nothing");
            }
        } catch (const olvex::Error&) {
        }
    }
    return 0;
}
