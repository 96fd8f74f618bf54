// The three-way merge of the notebook's pipeline parameters, matched by name and compared as
// whole objects. A change on one side is taken over, the same change on both sides kept once,
// and conflicting versions kept side by side under marked names ("<<< " current, ">>> "
// incoming), at the end.
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"
#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Key;
using json::Value;

namespace {

// The parameter map of `document`: name -> the document's own parameter object, in array
// order; a name that occurs again takes the later object at the earlier position.
ParameterMap parameters_of(const Value& document) {
    const Value& metadata = document.as_object("notebook").at("metadata");
    const Value& canvas = metadata.as_object("metadata").at("canvas");
    const Value& parameters = canvas.as_object("canvas").at("parameters");
    ParameterMap map;
    for (const Value& parameter : parameters.as_array("parameters")) {
        map.assign(Key(parameter.as_object("parameter").at("name"), "name"), parameter);
    }
    return map;
}

// Enters `parameter` under its marked name and gives the object that name.
void mark(ParameterMap& merged, const Value& parameter, std::string_view prefix) {
    json::Object& members = parameter.as_object("parameter");
    const std::string marked = std::string(prefix) + members.at("name").as_string("name");
    merged.assign(Key(Value(marked)), parameter);
    members.set("name", Value(marked));
}

const Value& value_at(ParameterMap& map, const Key& name) {
    const Value* v = map.find(name);
    if (v == nullptr) throw KeyError(json::to_text(name.value()));
    return *v;
}

}  // namespace

void merge_parameters(MergeState& state) {
    const ParameterMap current_parameters = parameters_of(state.current);
    const ParameterMap base_parameters = parameters_of(state.base);
    const ParameterMap incoming_parameters = parameters_of(state.incoming);
    ParameterMap& merged = state.merged_parameters;
    merged = current_parameters;

    // Present in the current version and the ancestor.
    for (const auto& [name, current] : current_parameters) {
        const Value* base = base_parameters.find(name);
        if (base == nullptr) continue;
        const Value* incoming = incoming_parameters.find(name);
        if (current != *base) {
            if (incoming == nullptr) {
                mark(merged, value_at(merged, name), kCurrentMark);
                merged.erase(name);
            } else if (*incoming != *base && current != *incoming) {
                mark(merged, value_at(merged, name), kCurrentMark);
                mark(merged, *incoming, kIncomingMark);
                merged.erase(name);
            }
        } else if (incoming == nullptr) {
            merged.erase(name);
        } else if (*incoming != *base) {
            merged.assign(name, *incoming);
        }
    }

    // Removed by the current branch: back only when the incoming branch changed it.
    for (const auto& [name, base] : base_parameters) {
        if (current_parameters.contains(name)) continue;
        const Value* incoming = incoming_parameters.find(name);
        if (incoming != nullptr && *incoming != base) mark(merged, *incoming, kIncomingMark);
    }

    // Added by the incoming branch.
    for (const auto& [name, incoming] : incoming_parameters) {
        if (base_parameters.contains(name)) continue;
        const Value* current = current_parameters.find(name);
        if (current == nullptr) {
            merged.assign(name, incoming);
        } else if (*current != incoming) {
            mark(merged, value_at(merged, name), kCurrentMark);
            mark(merged, incoming, kIncomingMark);
            merged.erase(name);
        }
    }
}

OLVEX_END_NAMESPACE
