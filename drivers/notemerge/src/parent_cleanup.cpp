// Parents of named cells are cut down to links between named cells of the result, each link
// reduced to its "id"; the parents of unnamed cells stay as they are.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kept_cell_looks.hpp"
#include "merge_state.hpp"
#include "position_slots.hpp"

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

// The cells of merged_cells (which stays as it is meanwhile): each key and view.
using CellList = std::vector<std::pair<const std::string*, MergeCell*>>;

// The ids of the named cells, by their numbers in a CellList, found by hash through an
// open-addressing table at most half full: about 18 bytes an id, where a node set of views
// costs some 56. Read only once filled, as the threads may.
class Ids {
public:
    explicit Ids(const CellList& cells) : cells_(cells) {}

    void reserve(std::size_t n) {
        ids_.reserve(n);
        hashes_.reserve(n);
        slots_.reserve(n, ids_.size(), [this](std::size_t k) { return hashes_[k]; });
    }

    /// The id of cells[i].
    void insert(std::size_t i) {
        const std::string& id = *cells_[i].first;
        const std::uint32_t h = PositionSlots::hash_of(id);
        if (position(id, h) != 0) return;
        if (i >= 0xFFFFFFFFu) throw std::length_error("clean_up_parents: too many cells");
        ids_.push_back(static_cast<std::uint32_t>(i));
        hashes_.push_back(h);
        slots_.add(h, static_cast<std::uint32_t>(ids_.size()), [this](std::size_t k) { return hashes_[k]; });
    }

    std::size_t count(std::string_view id) const { return position(id, PositionSlots::hash_of(id)) != 0 ? 1 : 0; }

private:
    // The id's number + 1, or 0.
    std::uint32_t position(std::string_view id, std::uint32_t h) const {
        return slots_.find(h, [&](std::uint32_t at) { return hashes_[at - 1] == h && *cells_[ids_[at - 1]].first == id; });
    }

    const CellList& cells_;
    std::vector<std::uint32_t> ids_;  // numbers in cells_
    std::vector<std::uint32_t> hashes_;
    PositionSlots slots_;  // the ids' numbers by their texts
};

// Whether `entries` are as the clean-up would make them already: each an object of its "id"
// alone, a text among `comp_ids`. Written out, a rebuilt list would be the same.
bool already_clean(const json::Array& entries, const Ids& comp_ids) {
    for (const Value& entry : entries) {
        if (!entry.is_object()) return false;
        const json::Object& members = entry.as_object();
        if (members.size() != 1 || members.begin()->key != "id") return false;
        const Value& id = members.begin()->value;
        if (!id.is_string() || comp_ids.count(id.as_string_view()) == 0) return false;
    }
    return true;
}

// What a first look (on several threads, reading only) found of a cell; Unknown where the
// cell's canvas was not found yet or a member is not of the kind the look reads: the clean-up
// itself then reads the cell, in turn, meeting its errors as ever.
enum class Found : std::uint8_t { Unknown, No, Yes };

Found named_at_a_look(const MergeCell& view) noexcept {
    const json::Object* canvas = view.known_canvas();
    if (canvas == nullptr) return Found::Unknown;
    const Value* name = member_without_index(*canvas, "name");
    if (name == nullptr || name->is_null()) return Found::No;
    if (!name->is_string()) return Found::Unknown;
    return name->as_string_view().empty() ? Found::No : Found::Yes;
}

Found clean_at_a_look(const MergeCell& view, const Ids& comp_ids) noexcept {
    const json::Object* canvas = view.known_canvas();
    if (canvas == nullptr) return Found::Unknown;
    const Value* parents = member_without_index(*canvas, "parents");
    if (parents == nullptr || !parents->is_array()) return Found::Unknown;
    return already_clean(parents->as_array(), comp_ids) ? Found::Yes : Found::Unknown;
}

// Cells a look takes at a time, and fewer cells than look on several threads.
constexpr std::size_t kBatch = 256;
constexpr std::size_t kCellsForThreads = 2048;

}  // namespace

void clean_up_parents(MergeState& state) {
    CellList cells;
    cells.reserve(state.merged_cells.size());
    for (auto& [id, view] : state.merged_cells) cells.emplace_back(&id, &view);
    const unsigned threads = cells.size() >= kCellsForThreads ? default_look_threads() : 1;
    const std::size_t batches = (cells.size() + kBatch - 1) / kBatch;
    const auto each_batch = [&](std::size_t batch, const auto& step) {
        for (std::size_t i = batch * kBatch; i < std::min(cells.size(), (batch + 1) * kBatch); ++i) step(i);
    };

    std::vector<Found> found(cells.size(), Found::Unknown);
    run_side_by_side(threads, [&](std::size_t b) {
        each_batch(b, [&](std::size_t i) { found[i] = named_at_a_look(*cells[i].second); });
    }, batches);
    std::vector<MergeCell*> named;
    Ids comp_ids(cells);  // keys of merged_cells, which stays as it is
    comp_ids.reserve(cells.size());
    std::vector<std::uint32_t> named_at;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (found[i] == Found::Yes || (found[i] == Found::Unknown && has_name(*cells[i].second))) {
            named_at.push_back(static_cast<std::uint32_t>(i));
            comp_ids.insert(i);
        }
    }

    std::fill(found.begin(), found.end(), Found::Unknown);
    run_side_by_side(threads, [&](std::size_t b) {
        each_batch(b, [&](std::size_t i) { found[i] = clean_at_a_look(*cells[i].second, comp_ids); });
    }, batches);
    for (const std::uint32_t i : named_at) {
        MergeCell* view = cells[i].second;
        if (found[i] == Found::Yes) continue;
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
