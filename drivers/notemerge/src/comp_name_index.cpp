#include "olvex/notemerge/comp_name_index.hpp"

#include "olvex/errors.hpp"

namespace olvex {

CompNameIndex::CompNameIndex(const CellMap& cells) {
    entries_.reserve(cells.size());
    std::int64_t position = 0;
    for (const auto& [id, view] : cells) {
        Entry entry{{position++}, name_of(view), 0};
        list(id, entry);
        entries_.emplace(id, std::move(entry));
    }
}

std::optional<std::string> CompNameIndex::name_of(const MergeCell& view) {
    auto name = view.name();
    if (name && name->empty()) name.reset();
    return name;
}

void CompNameIndex::unlist(const std::string& cell_id, const Entry& entry) {
    if (!entry.name) return;
    const auto it = bearers_.find(*entry.name);
    if (it == bearers_.end()) return;
    const auto at = it->second.find(entry.label);
    if (at != it->second.end() && at->second == cell_id) it->second.erase(at);
    if (it->second.empty()) bearers_.erase(it);
}

void CompNameIndex::list(const std::string& cell_id, const Entry& entry) {
    if (entry.name) bearers_[*entry.name][entry.label] = cell_id;
}

std::optional<std::string> CompNameIndex::find(const std::string& name) const {
    const auto it = bearers_.find(name);
    if (it == bearers_.end()) return std::nullopt;
    return it->second.rbegin()->second;  // the last bearer in the map's order
}

void CompNameIndex::refresh(const CellMap& cells, const std::string& cell_id) {
    const auto it = entries_.find(cell_id);
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) {
        if (it != entries_.end()) {
            unlist(cell_id, it->second);
            entries_.erase(it);
        }
        return;
    }
    if (it == entries_.end()) throw AssertionError("comp_names: no position known for the cell id '" + cell_id + "'");
    auto name = name_of(*view);
    if (name == it->second.name) return;
    unlist(cell_id, it->second);
    it->second.name = std::move(name);
    list(cell_id, it->second);
}

void CompNameIndex::placed_after(const CellMap& cells, const std::string& after, const std::string& cell_id) {
    if (const auto old = entries_.find(cell_id); old != entries_.end()) {
        unlist(cell_id, old->second);
        entries_.erase(old);
    }
    const auto parent = entries_.find(after);
    if (parent == entries_.end()) throw AssertionError("comp_names: no position known for the cell id '" + after + "'");
    Entry entry{parent->second.label, std::nullopt, 0};
    entry.label.push_back(-++parent->second.children);
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) throw KeyError(cell_id);
    entry.name = name_of(*view);
    list(cell_id, entry);
    entries_.emplace(cell_id, std::move(entry));
}

bool CompNameIndex::agrees_with(const CellMap& cells) const {
    if (cells.size() != entries_.size()) return false;
    NameMap rebuilt;
    const Label* previous = nullptr;
    for (const auto& [id, view] : cells) {
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) return false;
        if (previous != nullptr && !(*previous < entry->second.label)) return false;  // labels follow the order
        previous = &entry->second.label;
        if (const auto name = name_of(view)) rebuilt.assign(*name, id);
    }
    if (rebuilt.size() != bearers_.size()) return false;
    for (const auto& [name, id] : rebuilt) {
        if (find(name) != id) return false;
    }
    return true;
}

}  // namespace olvex
