#include "comp_name_index.hpp"

#include <utility>
#include <vector>

#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

namespace {

constexpr std::int64_t kGap = std::int64_t{1} << 32;  // between the labels of a fresh labelling

}  // namespace

CompNameIndex::CompNameIndex(const CellMap& cells, bool later) : cells_(&cells) {
    if (!later) make();
}

void CompNameIndex::make() const {
    const CellMap& cells = *cells_;
    cells_ = nullptr;
    entries_.reserve(cells.size());
    std::int64_t label = 0;
    for (const auto& [id, view] : cells) {
        label += kGap;
        auto [it, added] = entries_.try_emplace(id);
        it->second.label = label;
        it->second.room = label + kGap;
        list(it->first, it->second, name_of(view));
    }
}

std::optional<std::string> CompNameIndex::name_of(const MergeCell& view) {
    auto name = view.name();
    if (name && name->empty()) name.reset();
    return name;
}

void CompNameIndex::unlist(const std::string& cell_id, Entry& entry) const {
    if (entry.name == nullptr) return;
    const auto it = bearers_.find(*entry.name);
    entry.name = nullptr;
    if (it == bearers_.end()) return;
    Bearers& b = it->second;
    if (b.more) {
        b.more->erase(entry.label);
        if (!b.more->empty()) {
            b.label = b.more->rbegin()->first;
            b.cell_id = b.more->rbegin()->second;
            return;
        }
    } else if (b.cell_id != &cell_id) {
        return;
    }
    bearers_.erase(it);
}

void CompNameIndex::list(const std::string& cell_id, Entry& entry, std::optional<std::string> name) const {
    if (!name) return;
    auto [it, added] = bearers_.try_emplace(std::move(*name));
    entry.name = &it->first;
    Bearers& b = it->second;
    if (added) {
        b.label = entry.label;
        b.cell_id = &cell_id;
        return;
    }
    if (!b.more) {
        b.more = std::make_unique<std::map<std::int64_t, const std::string*>>();
        b.more->emplace(b.label, b.cell_id);
    }
    b.more->emplace(entry.label, &cell_id);
    b.label = b.more->rbegin()->first;  // the last bearer in the map's order
    b.cell_id = b.more->rbegin()->second;
}

void CompNameIndex::relabel(const CellMap& cells) {
    // Every entry leaves its name's bearers first, so that no new label meets an old one.
    std::vector<std::pair<std::unordered_map<std::string, Entry>::iterator, std::optional<std::string>>> order;
    order.reserve(entries_.size());
    for (const auto& [id, view] : cells) {
        const auto it = entries_.find(id);
        if (it == entries_.end()) continue;
        std::optional<std::string> name;
        if (it->second.name != nullptr) name = *it->second.name;
        unlist(it->first, it->second);
        order.emplace_back(it, std::move(name));
    }
    std::int64_t label = 0;
    for (auto& [it, name] : order) {
        label += kGap;
        it->second.label = label;
        it->second.room = label + kGap;
        list(it->first, it->second, std::move(name));
    }
}

std::optional<std::string> CompNameIndex::find(const std::string& name) const {
    ready();
    const auto it = bearers_.find(name);
    if (it == bearers_.end()) return std::nullopt;
    return *it->second.cell_id;
}

void CompNameIndex::refresh(const CellMap& cells, const std::string& cell_id) {
    ready();
    const auto it = entries_.find(cell_id);
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) {
        if (it != entries_.end()) {
            unlist(it->first, it->second);
            entries_.erase(it);
        }
        return;
    }
    if (it == entries_.end()) throw AssertionError("comp_names: no position known for the cell id '" + cell_id + "'");
    auto name = name_of(*view);
    const std::string* old = it->second.name;
    if ((old == nullptr && !name) || (old != nullptr && name && *old == *name)) return;
    unlist(it->first, it->second);
    list(it->first, it->second, std::move(name));
}

void CompNameIndex::placed_after(const CellMap& cells, const std::string& after, const std::string& cell_id) {
    ready();
    if (const auto old = entries_.find(cell_id); old != entries_.end()) {
        unlist(old->first, old->second);
        entries_.erase(old);
    }
    auto parent = entries_.find(after);
    if (parent == entries_.end()) throw AssertionError("comp_names: no position known for the cell id '" + after + "'");
    const MergeCell* view = cells.find(cell_id);
    if (view == nullptr) throw KeyError(cell_id);
    if (parent->second.room - parent->second.label < 2) {
        // No room left: the new entry gets its label with all the others.
        auto [it, added] = entries_.try_emplace(cell_id);
        relabel(cells);
        list(it->first, it->second, name_of(*view));
        return;
    }
    Entry& before = parent->second;
    const std::int64_t label = before.label + (before.room - before.label) / 2;
    auto [it, added] = entries_.try_emplace(cell_id);
    it->second.label = label;
    it->second.room = before.room;
    before.room = label;
    list(it->first, it->second, name_of(*view));
}

bool CompNameIndex::agrees_with(const CellMap& cells) const {
    ready();
    if (cells.size() != entries_.size()) return false;
    NameMap rebuilt;
    const Entry* previous = nullptr;
    for (const auto& [id, view] : cells) {
        const auto entry = entries_.find(id);
        if (entry == entries_.end()) return false;
        if (previous != nullptr && !(previous->label < entry->second.label)) return false;  // labels follow the order
        previous = &entry->second;
        if (const auto name = name_of(view)) rebuilt.assign(*name, id);
    }
    if (rebuilt.size() != bearers_.size()) return false;
    for (const auto& [name, id] : rebuilt) {
        if (find(name) != id) return false;
    }
    return true;
}

OLVEX_END_NAMESPACE
