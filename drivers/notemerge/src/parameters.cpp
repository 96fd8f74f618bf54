// The three-way merge of the notebook's pipeline parameters, matched by name and compared as
// whole objects. A change on one side is taken over, the same change on both sides kept once,
// and conflicting versions kept side by side under marked names ("<<< " current, ">>> "
// incoming), at the end.
#include "merge_record.hpp"
#include "olvex/errors.hpp"
#include "olvex/json/writer.hpp"
#include "merge_state.hpp"
#include "policy.hpp"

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
    std::string marked(prefix);
    marked += members.at("name").as_string("name");
    merged.assign(Key(Value(marked)), parameter);
    members.set("name", Value(marked));
}

const Value& value_at(ParameterMap& map, const Key& name) {
    const Value* v = map.find(name);
    if (v == nullptr) throw KeyError(json::to_text(name.value()));
    return *v;
}

// A parameter's name as the result lists it: the text without conflict marks, or the JSON
// text of a name that is no text.
std::string listed_name(const Key& name) {
    const Value& v = name.value();
    return v.is_string() ? std::string(unmarked(v.as_string_view())) : json::to_text(v);
}

// The conflict of the parameter `name`: marked for `marked_side`, or decided by the policy.
Conflict parameter_conflict(const Key& name, Side marked_side, std::optional<Side> decision) {
    return conflict_for(ConflictKind::Parameter, "", listed_name(name), decision, marked_side, true);
}

}  // namespace

void merge_parameters(MergeState& state) {
    const ParameterMap current_parameters = parameters_of(state.current);
    const ParameterMap base_parameters = parameters_of(state.base);
    const ParameterMap incoming_parameters = parameters_of(state.incoming);
    ParameterMap& merged = state.merged_parameters;
    merged = current_parameters;
    MergeResult& result = state.result;
    const auto decide = [&](const Key& name) { return parameter_decision(state.policy, name.value()); };

    // Present in the current version and the ancestor.
    for (const auto& [name, current] : current_parameters) {
        const Value* base = base_parameters.find(name);
        if (base == nullptr) continue;
        const Value* incoming = incoming_parameters.find(name);
        if (current != *base) {
            if (incoming == nullptr) {
                // Changed here, removed there.
                const std::optional<Side> decision = decide(name);
                result.conflicts.push_back(parameter_conflict(name, Side::Current, decision));
                if (decision == Side::Incoming) {
                    merged.erase(name);
                } else if (!decision) {
                    mark(merged, value_at(merged, name), kCurrentMark);
                    merged.erase(name);
                }
            } else if (*incoming != *base && current != *incoming) {
                // Changed differently on both sides.
                const std::optional<Side> decision = decide(name);
                result.conflicts.push_back(parameter_conflict(name, Side::Incoming, decision));
                if (decision == Side::Incoming) {
                    merged.assign(name, *incoming);
                } else if (!decision) {
                    mark(merged, value_at(merged, name), kCurrentMark);
                    mark(merged, *incoming, kIncomingMark);
                    merged.erase(name);
                }
            }
        } else if (incoming == nullptr) {
            merged.erase(name);
            result.parameters_removed.push_back(listed_name(name));
        } else if (*incoming != *base) {
            merged.assign(name, *incoming);
            result.parameters_taken.push_back(listed_name(name));
        }
    }

    // Removed by the current branch: back only when the incoming branch changed it.
    for (const auto& [name, base] : base_parameters) {
        if (current_parameters.contains(name)) continue;
        const Value* incoming = incoming_parameters.find(name);
        if (incoming != nullptr && *incoming != base) {
            // Removed here, changed there.
            const std::optional<Side> decision = decide(name);
            result.conflicts.push_back(parameter_conflict(name, Side::Incoming, decision));
            if (decision == Side::Incoming) {
                merged.assign(name, *incoming);
            } else if (!decision) {
                mark(merged, *incoming, kIncomingMark);
            }
        }
    }

    // Added by the incoming branch.
    for (const auto& [name, incoming] : incoming_parameters) {
        if (base_parameters.contains(name)) continue;
        const Value* current = current_parameters.find(name);
        if (current == nullptr) {
            merged.assign(name, incoming);
            result.parameters_taken.push_back(listed_name(name));
        } else if (*current != incoming) {
            // Added differently on both sides.
            const std::optional<Side> decision = decide(name);
            result.conflicts.push_back(parameter_conflict(name, Side::Incoming, decision));
            if (decision == Side::Incoming) {
                merged.assign(name, incoming);
            } else if (!decision) {
                mark(merged, value_at(merged, name), kCurrentMark);
                mark(merged, incoming, kIncomingMark);
                merged.erase(name);
            }
        }
    }
}

OLVEX_END_NAMESPACE
