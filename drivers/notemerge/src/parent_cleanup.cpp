// Parents of named cells are cut down to links between named cells of the result, each link
// reduced to its "id"; the parents of unnamed cells stay as they are.
#include <string_view>
#include <unordered_set>

#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Value;

void redirect_parents(MergeState& state) {
    if (state.redirects.empty()) return;
    // The cell that stands in for `id` now: a chain of redirects is followed, a cycle (which no
    // decision makes) cut short.
    const auto stand_in = [&](const std::string& id) {
        const std::string* at = &id;
        for (std::size_t steps = 0; steps <= state.redirects.size(); ++steps) {
            const std::string* next = state.redirects.find(*at);
            if (next == nullptr) break;
            at = next;
        }
        return *at;
    };
    for (auto& [id, view] : state.merged_cells) {
        const Value parents = view.parents();
        json::Array& entries = parents.as_array("parents");
        std::unordered_set<std::string> ids;
        for (const Value& parent : entries) {
            const Value* parent_id = parent.is_object() ? parent.as_object().find("id") : nullptr;
            if (parent_id != nullptr && parent_id->is_string()) ids.emplace(parent_id->as_string_view());
        }
        // A link that leads to a parent the cell has already is dropped.
        for (std::size_t i = 0; i < entries.size();) {
            json::Object* entry = entries[i].is_object() ? &entries[i].as_object() : nullptr;
            const Value* parent_id = entry != nullptr ? entry->find("id") : nullptr;
            if (parent_id == nullptr || !parent_id->is_string() || !state.redirects.contains(std::string(parent_id->as_string_view()))) {
                ++i;
                continue;
            }
            const std::string target = stand_in(std::string(parent_id->as_string_view()));
            if (ids.count(target) != 0) {
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ids.insert(target);
            entry->set("id", Value(target));
            ++i;
        }
    }
}

namespace {

// Whether the cell bears a name (the errors of MergeCell::name, without a copy of it).
bool has_name(const MergeCell& view) {
    const Value* name = view.canvas_member("name");
    return name != nullptr && !name->is_null() && !name->as_string_view("name").empty();
}

// Whether `entries` are as the clean-up would make them already: each an object of its "id"
// alone, a text among `comp_ids`. Written out, a rebuilt list would be the same.
bool already_clean(const json::Array& entries, const std::unordered_set<std::string_view>& comp_ids) {
    for (const Value& entry : entries) {
        if (!entry.is_object()) return false;
        const json::Object& members = entry.as_object();
        if (members.size() != 1 || members.begin()->key != "id") return false;
        const Value& id = members.begin()->value;
        if (!id.is_string() || comp_ids.count(id.as_string_view()) == 0) return false;
    }
    return true;
}

}  // namespace

void clean_up_parents(MergeState& state) {
    std::vector<MergeCell*> named;
    std::unordered_set<std::string_view> comp_ids;  // keys of merged_cells, which stays as it is
    comp_ids.reserve(state.merged_cells.size());
    for (auto& [id, view] : state.merged_cells) {
        if (has_name(view)) {
            named.push_back(&view);
            comp_ids.insert(id);
        }
    }
    for (MergeCell* view : named) {
        const json::Array* parents = view->parent_items();
        if (parents != nullptr && already_clean(*parents, comp_ids)) continue;
        Value new_parents = Value::array();
        if (parents != nullptr) {
            for (const Value& parent : *parents) {
                const Value& id = parent.as_object("parent").at("id");
                if (id.is_string() && comp_ids.count(id.as_string_view()) != 0) {
                    new_parents.as_array().push_back(Value::object({{"id", id}}));
                }
            }
        }
        view->set_parents(std::move(new_parents));
    }
}

OLVEX_END_NAMESPACE
