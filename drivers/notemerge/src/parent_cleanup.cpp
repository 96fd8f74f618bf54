// Parents of named cells are cut down to links between named cells of the result, each link
// reduced to its "id"; the parents of unnamed cells stay as they are.
#include <unordered_set>

#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

void clean_up_parents(MergeState& state) {
    std::vector<MergeCell*> named;
    std::unordered_set<std::string> comp_ids;
    for (auto& [id, view] : state.merged_cells) {
        const auto name = view.name();
        if (name && !name->empty()) {
            named.push_back(&view);
            comp_ids.insert(id);
        }
    }
    for (MergeCell* view : named) {
        Value new_parents = Value::array();
        const Value parents = view->parents();
        for (const Value& parent : parents.as_array("parents")) {
            const Value& id = parent.as_object("parent").at("id");
            if (id.is_string() && comp_ids.count(id.as_string()) != 0) {
                new_parents.as_array().push_back(Value::object({{"id", id}}));
            }
        }
        view->set_parents(std::move(new_parents));
    }
}

OLVEX_END_NAMESPACE
