// The cell diff: code cells matched by canvas id, marked removed, added, modified or
// unchanged, with their previous source and their added, removed and kept parents.
//
// What each result cell receives, and in which order its canvas is written, is what the DiffCell
// view's setters do (diff_cell.hpp); the steps here write the same members directly, with the
// canvas found once per cell, the status texts and the keys of parent entries made once per
// diff, and members looked up without an object's hash index (a canvas that grows past eight
// members would otherwise build one for a single lookup).
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diff_steps.hpp"
#include "json/node.hpp"
#include "olvex/cell.hpp"
#include "olvex/errors.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Key;
using json::Object;
using json::Value;

namespace {

using ParentMap = OrderedMap<Key, Value, Key::Hash>;  // parent id -> parent name

// The member `key` of `o`, or null. Objects of up to sixteen members (a canvas has a dozen
// once the diff has written it) are searched member by member; larger ones through
// Object::find and its index.
inline Value* member(Object& o, std::string_view key) noexcept {
    if (o.size() > 16) return o.find(key);
    for (Object::Member& m : o) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

// The member `key` of `o`; KeyError naming the key when it is absent (Object::at).
inline Value& required(Object& o, std::string_view key) {
    if (Value* v = member(o, key)) return *v;
    throw KeyError(std::string(key));
}

// Object::set, with the lookup of a present member done by member().
inline void put(Object& o, std::string_view key, Value value) {
    if (Value* v = member(o, key)) {
        *v = std::move(value);
    } else {
        o.set(key, std::move(value));
    }
}

// A code cell of a document: the cell object and its canvas object, found once.
struct CodeCell {
    Value data;
    Object* canvas;
};

using CellMap = OrderedMap<Key, CodeCell, Key::Hash>;

// The cells a batch of warm_cells() takes.
constexpr std::size_t kWarmBatch = 16;

// Brings what cell_map() reads of the cells [first, first + n) (n <= kWarmBatch) into the
// cache: each cell's members, its metadata, canvas and canvas id, looked up without checks or
// errors, one level at a time for all the cells. The lookups of one level are independent of
// one another, so the processor waits for their cache misses together rather than one after
// the other (a big document's cells lie far apart in memory); the checked walk then finds
// them in the cache.
void warm_cells(const Value* first, std::size_t n) noexcept {
    const Value* at[kWarmBatch];
    for (std::size_t i = 0; i < n; ++i) at[i] = first[i].is_object() ? member(first[i].as_object(), "metadata") : nullptr;
    for (const std::string_view key : {std::string_view("canvas"), std::string_view("id")}) {
        for (std::size_t i = 0; i < n; ++i) at[i] = at[i] != nullptr && at[i]->is_object() ? member(at[i]->as_object(), key) : nullptr;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (at[i] != nullptr) __builtin_prefetch(json::detail::Access::node(*at[i]));
    }
}

// Brings the source lines of a code cell into the cache, ahead of their comparison: the
// lines of a big document lie apart from its cells (see warm_cells).
void warm_source(const CodeCell& cell) noexcept {
    const Value* source = member(cell.data.as_object(), "source");
    if (source == nullptr || !source->is_array()) return;
    for (const Value& line : source->as_array()) __builtin_prefetch(json::detail::Access::node(line));
}

// Brings the first members of an object read from JSON (they follow its node) into the cache.
void warm_members(const Value& object) noexcept {
    const auto* node = static_cast<const char*>(json::detail::Access::node(object));
    for (int line = 0; line < 4; ++line) __builtin_prefetch(node + 64 * line);
}

// How many pairs of cells ahead of cell_in_both() their members, then their sources, are
// brought into the cache.
constexpr std::size_t kCellsAhead = 8;
constexpr std::size_t kSourcesAhead = 2;

// Code cells of `document` by canvas id, in array order; a repeated id keeps its first
// position and takes the later cell.
CellMap cell_map(const Value& document) {
    CellMap cells;
    const Value* list = document.as_object().find("cells");
    if (list == nullptr) return cells;
    const json::Array& elements = list->as_array("cells");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i % kWarmBatch == 0) warm_cells(elements.data() + i, std::min(kWarmBatch, elements.size() - i));
        const Value& element = elements[i];
        Object& cell = element.as_object("cell");
        const Value& cell_type = required(cell, "cell_type");
        if (!cell_type.is_string() || cell_type.as_string() != "code") continue;
        Object& canvas = required(required(cell, "metadata").as_object("metadata"), "canvas").as_object("canvas");
        const Value& id = required(canvas, "id");
        cells.assign(Key(id, "id"), CodeCell{element, &canvas});
    }
    return cells;
}

// The names of a document's cells by canvas id, for parent entries that carry only an "id" (the
// merge keeps only that). Built on first use; every cell with a canvas id counts, whatever its
// type, a later cell with the same id replacing an earlier one; a cell without a name (or with
// a null one) has the empty name.
class CellNames {
public:
    explicit CellNames(const Value& document) : document_(document) {}

    Value name_of(const Value& id) {
        if (!built_) build();
        if (id.is_container()) return Value("");
        const Value* name = names_.find(Key(id, "id"));
        return name != nullptr ? *name : Value("");
    }

private:
    static const json::Object* object_member(const json::Object& o, const char* key) {
        const Value* v = o.find(key);
        return v != nullptr && v->is_object() ? &v->as_object() : nullptr;
    }

    void build() {
        built_ = true;
        const Value* list = document_.as_object().find("cells");
        if (list == nullptr || !list->is_array()) return;
        for (const Value& element : list->as_array()) {
            if (!element.is_object()) continue;
            const json::Object* metadata = object_member(element.as_object(), "metadata");
            const json::Object* canvas = metadata ? object_member(*metadata, "canvas") : nullptr;
            const Value* id = canvas ? canvas->find("id") : nullptr;
            if (id == nullptr || id->is_container()) continue;
            const Value* name = canvas->find("name");
            names_.assign(Key(*id, "id"), name != nullptr && !name->is_null() ? *name : Value(""));
        }
    }

    const Value& document_;
    bool built_ = false;
    ParentMap names_;
};

// Parent id -> name, in list order; a repeated id keeps its first position and the later name.
// Most cells have a parent or two, so the entries are searched one by one, through a hash
// index only in long lists.
class ParentList {
public:
    using Entry = std::pair<Key, Value>;

    void assign(Key id, Value name) {
        if (const std::size_t at = position(id); at != kAbsent) {
            entries_[at].second = std::move(name);
            return;
        }
        entries_.emplace_back(std::move(id), std::move(name));
        if (entries_.size() == kLinear + 1) {
            for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
        } else if (entries_.size() > kLinear) {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        }
    }
    bool contains(const Key& id) const { return position(id) != kAbsent; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    static constexpr std::size_t kLinear = 16;
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::size_t position(const Key& id) const {
        if (entries_.size() > kLinear) {
            const auto it = index_.find(id);
            return it == index_.end() ? kAbsent : it->second;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == id) return i;
        }
        return kAbsent;
    }

    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t, Key::Hash> index_;  // once there are more than kLinear
};

// What one diff shares between its cells: the four status texts and an empty parent entry
// whose keys every parent entry of the result takes over.
struct DiffValues {
    Value unchanged{DiffCell::UNCHANGED};
    Value added{DiffCell::ADDED};
    Value removed{DiffCell::REMOVED};
    Value modified{DiffCell::MODIFIED};
    Value parent_entry = Value::object({{"id", Value()}, {"name", Value()}});

    Value entry(const Key& id, const Value& name) const {
        Value e = parent_entry.shallow_copy();
        Object::iterator m = e.as_object().begin();
        m[0].value = id.value();
        m[1].value = name;
        return e;
    }
};

// The cell's source lines (Cell::source()): the stored array itself, else what Cell makes of
// the member (a new array, or the error).
Value source_of(const Value& cell) {
    if (const Value* v = member(cell.as_object(), "source"); v != nullptr && v->is_array()) return *v;
    return Cell(cell).source();
}

// The canvas parents (Cell::parents()): the stored array itself, else a new empty array or
// the error.
Value parents_of(const Value& cell, Object& canvas) {
    if (const Value* v = member(canvas, "parents"); v != nullptr && v->is_array()) return *v;
    return Cell(cell).parents();
}

// A one-level copy of the cell object, which the diff writes into, and its canvas (the input
// cell's own) with room for the members the diff adds.
Value result_cell(const CodeCell& cell) {
    Value copy = cell.data.shallow_copy();
    cell.canvas->reserve(cell.canvas->size() + 4);
    return copy;
}

ParentList parent_list(const Value& parents, CellNames& names) {
    ParentList list;
    for (const Value& entry : parents.as_array("parents")) {
        Object& parent = entry.as_object("parent");
        const Value& id = required(parent, "id");
        const Value* name = member(parent, "name");
        list.assign(Key(id, "id"), name != nullptr ? *name : names.name_of(id));
    }
    return list;
}

Value removed_cell(const CodeCell& prev_cell, const DiffValues& values) {
    Value cell = result_cell(prev_cell);
    Object& canvas = *prev_cell.canvas;
    put(canvas, "diff_status", values.removed);
    put(canvas, "prev_source", source_of(cell));
    put(cell.as_object(), "source", Value::array());
    put(canvas, "removed_parents", parents_of(cell, canvas));
    put(canvas, "parents", Value::array());
    return cell;
}

Value added_cell(const CodeCell& current_cell, const DiffValues& values) {
    Value cell = result_cell(current_cell);
    Object& canvas = *current_cell.canvas;
    put(canvas, "diff_status", values.added);
    put(canvas, "prev_source", Value::array());
    put(canvas, "added_parents", parents_of(cell, canvas));
    put(canvas, "parents", Value::array());
    return cell;
}

Value cell_in_both(const CodeCell& prev_cell, const CodeCell& current_cell, CellNames& prev_names,
                   CellNames& current_names, const DiffValues& values) {
    Value cell = result_cell(current_cell);
    Object& canvas = *current_cell.canvas;
    put(canvas, "diff_status", values.unchanged);
    const Value prev_source = source_of(prev_cell.data);
    put(canvas, "prev_source", prev_source);
    // A unified diff of the two line sequences is empty exactly when they have the same length
    // and equal lines at every position (_cell_modified).
    const Value source = source_of(cell);
    if (prev_source.as_array() != source.as_array()) put(canvas, "diff_status", values.modified);

    const ParentList current_parents = parent_list(parents_of(cell, canvas), current_names);
    const ParentList prev_parents = parent_list(parents_of(prev_cell.data, *prev_cell.canvas), prev_names);
    Value added = Value::array(), removed = Value::array(), kept = Value::array();
    for (const auto& [id, name] : current_parents.entries()) {
        (prev_parents.contains(id) ? kept : added).as_array().push_back(values.entry(id, name));
    }
    for (const auto& [id, name] : prev_parents.entries()) {
        if (!current_parents.contains(id)) removed.as_array().push_back(values.entry(id, name));
    }
    put(canvas, "added_parents", std::move(added));
    put(canvas, "removed_parents", std::move(removed));
    put(canvas, "parents", std::move(kept));
    return cell;
}

}  // namespace

Value diff_cells(const Value& prev, const Value& current) {
    const CellMap current_cells = cell_map(current);
    const CellMap prev_cells = cell_map(prev);
    const DiffValues values;
    Value result = Value::array();
    json::Array& cells = result.as_array();
    cells.reserve(current_cells.size() + prev_cells.size());
    for (const auto& [id, cell] : prev_cells) {
        if (!current_cells.contains(id)) cells.push_back(removed_cell(cell, values));
    }
    for (const auto& [id, cell] : current_cells) {
        if (!prev_cells.contains(id)) cells.push_back(added_cell(cell, values));
    }
    CellNames prev_names(prev), current_names(current);
    std::vector<std::pair<const CodeCell*, const CodeCell*>> both;  // (prev, current)
    both.reserve(current_cells.size());
    for (const auto& [id, cell] : current_cells) {
        if (const CodeCell* prev_cell = prev_cells.find(id)) both.emplace_back(prev_cell, &cell);
    }
    for (std::size_t k = 0; k < both.size(); ++k) {
        if (k + kCellsAhead < both.size()) {
            warm_members(both[k + kCellsAhead].first->data);
            warm_members(both[k + kCellsAhead].second->data);
        }
        if (k + kSourcesAhead < both.size()) {
            warm_source(*both[k + kSourcesAhead].first);
            warm_source(*both[k + kSourcesAhead].second);
        }
        cells.push_back(cell_in_both(*both[k].first, *both[k].second, prev_names, current_names, values));
    }
    return result;
}

OLVEX_END_NAMESPACE
