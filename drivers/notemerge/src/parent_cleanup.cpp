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

void clean_up_parents(MergeState& state) {
    std::vector<MergeCell*> named;
    std::unordered_set<std::string_view> comp_ids;  // keys of merged_cells, which stay put meanwhile
    for (auto& [id, view] : state.merged_cells) {
        const auto name = view.name();
        if (name && !name->empty()) {
            named.push_back(&view);
            comp_ids.insert(id);
        }
    }
    for (MergeCell* view : named) {
        const Value parents = view->parents();
        const json::Array& entries = parents.as_array("parents");
        // Entries that are links to named cells already, and nothing else (the change tests
        // took their names out), stay as they are: a new list would be written alike.
        bool as_it_is = !entries.empty();
        for (const Value& parent : entries) {
            const json::Object& entry = parent.as_object("parent");
            const Value& id = entry.at("id");
            if (entry.size() != 1 || !id.is_string() || comp_ids.count(id.as_string()) == 0) {
                as_it_is = false;
            }
        }
        if (as_it_is) continue;
        Value new_parents = Value::array();
        json::Array& kept = new_parents.as_array();
        for (const Value& parent : entries) {
            const Value& id = parent.as_object().at("id");
            if (id.is_string() && comp_ids.count(id.as_string()) != 0) {
                kept.push_back(Value::object({{"id", id}}));
            }
        }
        view->set_parents(std::move(new_parents));
    }
}

OLVEX_END_NAMESPACE
