// The parameter diff: pipeline parameters matched by name, marked removed, added, modified or
// unchanged, with the previous type and value of modified ones.
#include "diff_steps.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Key;
using json::Value;

namespace {

// The parameters of `document` by name, in list order, the last entry of a name counting.
// A missing "metadata", "canvas", "parameters" or parameter "name" leaves the document
// without parameters; members of the wrong kind are errors.
DiffParameterMap parameter_map(const Value& document) {
    DiffParameterMap parameters;
    const Value* metadata = document.as_object().find("metadata");
    if (metadata == nullptr) return {};
    const Value* canvas = metadata->as_object("metadata").find("canvas");
    if (canvas == nullptr) return {};
    const Value* list = canvas->as_object("canvas").find("parameters");
    if (list == nullptr) return {};
    for (const Value& element : list->as_array("parameters")) {
        const Value* name = element.as_object("parameter").find("name");
        if (name == nullptr) return {};
        Key key(*name, "name");  // before the view writes into the object that holds the name
        parameters.assign(key, DiffParameter(element));
    }
    return parameters;
}

}  // namespace

DiffParameterMap diff_parameters(const Value& prev, const Value& current) {
    const DiffParameterMap current_parameters = parameter_map(current);
    const DiffParameterMap prev_parameters = parameter_map(prev);
    DiffParameterMap result;
    for (const auto& [name, parameter] : prev_parameters) {
        if (current_parameters.contains(name)) continue;
        DiffParameter removed = parameter;
        removed.set_status(Value(DiffParameter::REMOVED));
        result.assign(name, std::move(removed));
    }
    for (const auto& [name, parameter] : current_parameters) {
        const DiffParameter* prev_parameter = prev_parameters.find(name);
        if (prev_parameter == nullptr) continue;
        DiffParameter kept = parameter;
        if (kept.value() != prev_parameter->value()) {
            kept.set_status(Value(DiffParameter::MODIFIED));
            kept.set_prev_type(prev_parameter->type());
            kept.set_prev_value(prev_parameter->value());
        }
        result.assign(name, std::move(kept));
    }
    for (const auto& [name, parameter] : current_parameters) {
        if (prev_parameters.contains(name)) continue;
        DiffParameter added = parameter;
        added.set_status(Value(DiffParameter::ADDED));
        result.assign(name, std::move(added));
    }
    return result;
}

OLVEX_END_NAMESPACE
