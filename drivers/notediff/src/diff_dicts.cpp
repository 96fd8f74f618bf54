/*
 * Checks two notebook documents, then joins their cell diff and parameter diff into one new graph
 * object.
 */
#include "olvex/notediff/diff.hpp"

#include <string>

#include "diff_steps.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

namespace {

void require_object(const Value& document, const char* argument) {
    if (!document.is_object()) {
        throw TypeError(argument, std::string("must be a JSON object, not ") + json::kind_name(document.kind()));
    }
}

}  // namespace

Value diff_dicts(Value prev, Value current) {
    // Both diff steps require objects; if neither argument is one, the error names "prev".
    require_object(prev, "prev");
    require_object(current, "current");

    Value cells = diff_cells(prev, current);
    Value diff_graph = Value::object({{"cells", cells}});

    // The map's names are dropped, its order kept: removed, common, added. Each element is the
    // input's own parameter object, already carrying its status.
    Value parameters = Value::array();
    for (const auto& entry : diff_parameters(prev, current)) parameters.as_array().push_back(entry.second.data());
    diff_graph.as_object().set("metadata", Value::object({{"canvas", Value::object({{"parameter", parameters}})}}));
    return diff_graph;
}

OLVEX_END_NAMESPACE
