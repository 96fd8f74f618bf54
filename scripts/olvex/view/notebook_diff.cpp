/*
 * Lines up two versions of a notebook and records what changed in each cell and parameter. Both
 * documents are read, and each cell gets a match key that pairs it across versions. Code cells
 * with an id go in reduced form to the diff engine, whose statuses and parent changes are read
 * back by the same keys; the other cells are compared here. The result lists current cells in
 * order, with removed ones set after their old neighbours. single_notebook fills the same
 * structure from one document without comparing anything.
 */
#include "notebook_diff.hpp"

#include <unordered_map>
#include <unordered_set>

#include "olvex/json/writer.hpp"
#include "olvex/notediff/diff.hpp"

namespace olvex::view {

namespace {

using json::Value;

// Stands for "no index": the item is missing from that version or, for the anchor in
// diff_notebooks, no kept cell has been met yet.
constexpr std::size_t kNone = CellChange::kNone;

// The canvas members that the views show themselves, or that the diff writes.
bool shown_canvas_member(std::string_view key) {
    for (std::string_view k : {"id", "name", "parents", "headerColor", "comments", "diff_status", "prev_source",
                               "added_parents", "removed_parents"}) {
        if (key == k) return true;
    }
    return false;
}

bool shown_cell_member(std::string_view key) {
    for (std::string_view k : {"cell_type", "source", "outputs", "execution_count", "metadata"}) {
        if (key == k) return true;
    }
    return false;
}

// Null counts as absent, so a member going from null to missing is no change for outputs,
// execution counts and parameter types.
const Value* member(const Value& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const Value* v = object.as_object().find(key);
    return v == nullptr || v->is_null() ? nullptr : v;
}

// A text that stands for any parameter member in the engine's input: texts as they are, every
// other value (null and absent included) as a text no notebook writes, so that the engine
// compares them as values and never meets a member of a kind it refuses.
Value engine_text(const Value* v) {
    if (v != nullptr && v->is_string()) return *v;
    // The number 5 becomes "\x01" followed by 5 and so differs from the text "5"; a missing member
    // and a null one become "\x01absent" and "\x01null" and differ too.
    return Value(std::string("\x01") + (v == nullptr ? "absent" : json::to_text(*v)));
}

// The engine's input for one version: its code cells with an id, reduced to what the engine
// reads, parent entries named (the merge leaves them with an id only), and its parameters.
Value engine_input(const Notebook& nb, const std::vector<std::size_t>& code) {
    // Ids are passed as key texts, so the number 7 and the text "7" stay two cells for the engine,
    // and the ids it returns can be looked up directly in by_key.
    Value cells = Value::array();
    for (const std::size_t i : code) {
        const CellInfo& c = nb.cells[i];
        Value parents = Value::array();
        for (const ParentLink& p : c.parents) {
            parents.as_array().push_back(Value::object({{"id", Value(p.key)}, {"name", p.name ? Value(*p.name) : Value()}}));
        }
        Value canvas = Value::object({{"id", Value(c.key)}, {"parents", parents}});
        cells.as_array().push_back(Value::object(
            {{"cell_type", "code"}, {"metadata", Value::object({{"canvas", canvas}})}, {"source", c.source_lines}}));
    }
    Value parameters = Value::array();
    for (const Parameter& p : nb.parameters) {
        // Read from the kept JSON and not from the Parameter's texts, where an absent member and
        // "" would look the same.
        const json::Object& o = p.data.as_object();
        parameters.as_array().push_back(Value::object({{"name", engine_text(o.find("name"))},
                                                       {"type", engine_text(o.find("type"))},
                                                       {"value", engine_text(o.find("value"))}}));
    }
    return Value::object({{"cells", cells}, {"metadata", Value::object({{"canvas", Value::object({{"parameters", parameters}})}})}});
}

Status status_of(const Value& data) {
    const Value* s = data.is_object() ? data.as_object().find("diff_status") : nullptr;
    // A missing, non-text or unknown status reads as unchanged.
    const std::string_view text = s != nullptr && s->is_string() ? s->as_string_view() : "unchanged";
    if (text == "added") return Status::Added;
    if (text == "removed") return Status::Removed;
    if (text == "modified") return Status::Modified;
    return Status::Unchanged;
}

// Turns the engine's parent entries back into links. Their ids are the key texts that engine_input
// wrote, so they compare directly with ParentLink::key. The notebook passed must be the version
// that the entries belong to: the current one for added parents, the previous one for removed
// ones.
std::vector<ParentLink> links_of(const Value& entries, const Notebook& nb, const CellInfo* owner) {
    std::vector<ParentLink> out;
    for (const Value& e : entries.as_array()) {
        const std::string key(e.as_object().at("id").as_string_view());
        // The owner's own entry carries the name as the document resolved it.
        bool found = false;
        if (owner != nullptr) {
            for (const ParentLink& p : owner->parents) {
                if (p.key == key) {
                    out.push_back(p);
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // The owner has no such entry, so the link's name comes from the cell that carries the
            // key, if there is one.
            ParentLink link;
            link.key = key;
            const CellInfo* parent = nb.find(key);
            link.resolved = parent != nullptr;
            if (parent != nullptr) link.name = parent->name;
            out.push_back(std::move(link));
        }
    }
    return out;
}

// Items of `b` equal to no item of `a`, in `b`'s order.
std::vector<std::string> missing_from(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Membership counts, not the number of copies: {x} against {x, x} gives nothing, while {}
    // against {x, x} gives x twice.
    std::unordered_set<std::string> in_a(a.begin(), a.end());
    std::vector<std::string> out;
    for (const std::string& s : b) {
        if (!in_a.count(s)) out.push_back(s);
    }
    return out;
}

std::vector<ParentLink> parents_missing_from(const CellInfo& a, const CellInfo& b) {
    std::unordered_set<std::string> in_a;
    for (const ParentLink& p : a.parents) in_a.insert(p.key);
    std::vector<ParentLink> out;
    // Unlike missing_from, this lists a parent once even when the cell names it twice. Keys are
    // compared, not names, so a renamed parent is no change.
    std::unordered_set<std::string> seen;
    for (const ParentLink& p : b.parents) {
        if (!in_a.count(p.key) && seen.insert(p.key).second) out.push_back(p);
    }
    return out;
}

// The keys of `a` and `b` (objects, or absent) whose values differ, with `prefix` in front.
void differing_keys(const Value* a, const Value* b, const std::string& prefix, bool (*skip)(std::string_view),
                    std::vector<std::string>& out) {
    // Stands in for an absent object, so that a whole block found on one side has its keys listed
    // one by one.
    static const json::Object empty;
    const json::Object& oa = a != nullptr && a->is_object() ? a->as_object() : empty;
    const json::Object& ob = b != nullptr && b->is_object() ? b->as_object() : empty;
    for (const auto& m : oa) {
        if (skip(m.key)) continue;
        const Value* other = ob.find(m.key);
        // Looks the member up directly, so here null and missing do differ. A key present on both
        // sides is reported by this loop alone; the next one adds those found only in b.
        if (other == nullptr || *other != m.value) out.push_back(prefix + m.key.str());
    }
    for (const auto& m : ob) {
        if (!skip(m.key) && !oa.contains(m.key)) out.push_back(prefix + m.key.str());
    }
}

// Skipped when metadata is compared as a whole, because the canvas gets its own pass with a
// prefix; otherwise one changed canvas member would be listed a second time as "canvas".
bool is_canvas(std::string_view key) { return key == "canvas"; }

// Everything the engine leaves out, for a cell present in both versions.
void compare_details(const CellInfo& a, const CellInfo& b, CellChange& change) {
    // These are optionals: gaining an empty name counts as a rename, since no name and "" differ.
    // None of the fields set here touches the status, so a renamed cell with the same source can
    // stay unchanged.
    change.renamed = a.name != b.name;
    change.recoloured = a.colour != b.colour;
    change.added_comments = missing_from(a.comments, b.comments);
    change.removed_comments = missing_from(b.comments, a.comments);
    const Value* oa = member(a.data, "outputs");
    const Value* ob = member(b.data, "outputs");
    const Value* ea = member(a.data, "execution_count");
    const Value* eb = member(b.data, "execution_count");
    auto differ = [](const Value* x, const Value* y) { return (x == nullptr) != (y == nullptr) || (x && *x != *y); };
    // A new execution count alone sets this, even with equal outputs.
    change.outputs_changed = differ(oa, ob) || differ(ea, eb);
    // Three passes, from the outside in: the cell's own members, its metadata, then the canvas. A
    // changed metadata member "tags" is listed as "tags", while a canvas member "x" is listed as
    // "canvas.x".
    differing_keys(&a.data, &b.data, "", shown_cell_member, change.metadata_changed);
    const Value* ma = member(a.data, "metadata");
    const Value* mb = member(b.data, "metadata");
    differing_keys(ma, mb, "", is_canvas, change.metadata_changed);
    differing_keys(ma ? member(*ma, "canvas") : nullptr, mb ? member(*mb, "canvas") : nullptr, "canvas.",
                   shown_canvas_member, change.metadata_changed);
}

// How a cell that is not a code cell is matched across versions.
std::string other_key(const CellInfo& c, std::size_t& ordinal) {
    // The leading letter keeps the kinds of key apart: an id written 0 gives "c0", the first cell
    // without an id "p0". The ordinal advances just for cells with neither id, so those pair up by
    // their rank among themselves, whatever cells with ids stand between them.
    if (c.has_id) return "c" + c.key;
    if (const Value* id = member(c.data, "id")) return "n" + json::to_text(*id);
    return "p" + std::to_string(ordinal++);
}

struct Matching {
    std::vector<std::string> keys;                         // per cell: its match key ("" for a hidden duplicate)
    std::unordered_map<std::string, std::size_t> counted;  // match key -> the cell that counts (the last)
};

// Gives the cells of one version their match keys in two passes: the first finds the last cell for
// each key, the second blanks the keys of earlier ones. Callers skip a blank key, so a key stands
// for at most one cell per version.
Matching match_keys(const Notebook& nb, const char* version, std::vector<std::string>& notes) {
    Matching m;
    m.keys.resize(nb.cells.size());
    std::size_t ordinal = 0;
    std::unordered_map<std::string, std::size_t> uses;
    for (std::size_t i = 0; i < nb.cells.size(); ++i) {
        const CellInfo& c = nb.cells[i];
        // A code cell with the id "a1" gets k"a1", a markdown cell with that id gets
        // omarkdownc"a1". The type is part of the key, so a cell turned from code into markdown
        // shows as one removed and one added. The leading k also marks the cells meant for the
        // engine.
        const std::string key = c.is_code() && c.has_id ? "k" + c.key : c.is_code() ? "o" + other_key(c, ordinal)
                                                                                   : "o" + c.type + other_key(c, ordinal);
        m.keys[i] = key;
        m.counted[key] = i;
        if (c.is_code() && c.has_id) ++uses[key];
    }
    for (std::size_t i = 0; i < nb.cells.size(); ++i) {
        // With the same id on code cells 2, 5 and 9, cells 2 and 5 are blanked and one note says
        // that 3 cells carry it and cell 9 is compared. Repeats among other cells are hidden
        // without a note.
        if (m.counted[m.keys[i]] != i) {
            const CellInfo& c = nb.cells[i];
            if (c.is_code() && c.has_id && uses[m.keys[i]] > 1) {
                notes.push_back(std::string(version) + " version: " + std::to_string(uses[m.keys[i]]) +
                                " code cells carry the id [" + c.id + "]; only the last one (cell " +
                                std::to_string(m.counted[m.keys[i]] + 1) + ") is compared");
                uses[m.keys[i]] = 0;  // one note per id
            }
            m.keys[i].clear();
        }
    }
    return m;
}

}  // namespace

// The same words that status_of reads; a value outside the enum gives "unchanged".
const char* status_name(Status status) noexcept {
    switch (status) {
        case Status::Added: return "added";
        case Status::Removed: return "removed";
        case Status::Modified: return "modified";
        case Status::Unchanged: break;
    }
    return "unchanged";
}

NotebookDiff diff_notebooks(const json::Value& prev_document, const json::Value& current_document) {
    NotebookDiff d;
    d.prev = read_notebook(prev_document);
    d.current = read_notebook(current_document);
    const Matching pm = match_keys(d.prev, "previous", d.notes);
    const Matching cm = match_keys(d.current, "current", d.notes);

    // The engine, on reduced copies of the code cells that it compares.
    auto code_of = [](const Notebook& nb, const Matching& m) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < nb.cells.size(); ++i) {
            // Blank keys fall out here, so the engine does not meet the same id twice in one
            // version.
            if (!m.keys[i].empty() && m.keys[i][0] == 'k') out.push_back(i);
        }
        return out;
    };
    const Value graph = diff_dicts(engine_input(d.prev, code_of(d.prev, pm)), engine_input(d.current, code_of(d.current, cm)));
    std::unordered_map<std::string, Value> engine_cells;
    for (const Value& cell : graph.as_object().at("cells").as_array()) {
        const Value& canvas = cell.as_object().at("metadata").as_object().at("canvas");
        // Rebuilds the match key: the engine's id is the cell's key text, and k goes in front as
        // in match_keys.
        engine_cells.emplace("k" + std::string(canvas.as_object().at("id").as_string_view()), canvas);
    }

    // Cells in reading order.
    std::vector<CellChange> in_current;
    std::unordered_map<std::string, std::size_t> entry_of;  // match key -> index in in_current
    for (std::size_t i = 0; i < d.current.cells.size(); ++i) {
        const std::string& key = cm.keys[i];
        if (key.empty()) continue;
        CellChange c;
        c.current = i;
        // Keys are equal just for cells of the same type, so a pair found here can be compared
        // directly.
        if (const auto it = pm.counted.find(key); it != pm.counted.end()) c.prev = it->second;
        entry_of[key] = in_current.size();
        in_current.push_back(std::move(c));
    }
    std::vector<CellChange> leading;                                       // removed before any kept cell
    std::unordered_map<std::size_t, std::vector<CellChange>> after_entry;  // removed after a kept cell
    // The last kept cell met while walking the previous version. With A, X, B before and B, A now,
    // X follows A, giving B, A, X. Removed cells in a row share an anchor and keep their order.
    std::size_t anchor = kNone;
    for (std::size_t i = 0; i < d.prev.cells.size(); ++i) {
        const std::string& key = pm.keys[i];
        if (key.empty()) continue;
        if (const auto it = entry_of.find(key); it != entry_of.end()) {
            anchor = it->second;
            continue;
        }
        CellChange c;
        c.prev = i;
        (anchor == kNone ? leading : after_entry[anchor]).push_back(std::move(c));
    }
    d.cells = std::move(leading);
    // Merged in a final pass because after_entry holds indices into in_current, which inserting
    // there would shift.
    for (std::size_t e = 0; e < in_current.size(); ++e) {
        d.cells.push_back(std::move(in_current[e]));
        if (auto it = after_entry.find(e); it != after_entry.end()) {
            for (CellChange& c : it->second) d.cells.push_back(std::move(c));
        }
    }

    for (CellChange& c : d.cells) {
        const CellInfo* a = d.prev_of(c);
        const CellInfo* b = d.current_of(c);
        const CellInfo& shown = d.shown(c);
        if (shown.is_code() && shown.has_id) {
            // The engine's result must cover removed cells as well as current ones; a key missing
            // from it throws std::out_of_range here.
            const Value& canvas = engine_cells.at("k" + shown.key);
            c.status = status_of(canvas);
            // For a cell found in one version alone, the parent lists stay empty: its status
            // already says that all of it is new or gone.
            if (a != nullptr && b != nullptr) {
                c.added_parents = links_of(canvas.as_object().at("added_parents"), d.current, b);
                c.removed_parents = links_of(canvas.as_object().at("removed_parents"), d.prev, a);
            }
        } else if (a == nullptr || b == nullptr) {
            c.status = a == nullptr ? Status::Added : Status::Removed;
        } else {
            // Cells outside the engine are judged by source alone; a changed parent or output is
            // recorded beside the status without altering it.
            c.status = a->source_lines == b->source_lines ? Status::Unchanged : Status::Modified;
            c.added_parents = parents_missing_from(*a, *b);
            c.removed_parents = parents_missing_from(*b, *a);
        }
        if (a != nullptr && b != nullptr) compare_details(*a, *b, c);
    }

    // Parameters, with the engine's statuses.
    std::unordered_map<std::string, Status> engine_params;
    for (const Value& p : graph.as_object().at("metadata").as_object().at("canvas").as_object().at("parameter").as_array()) {
        engine_params[std::string(p.as_object().at("name").as_string_view())] = status_of(p);
    }
    // Gives the name as the engine saw it, so that a parameter whose name is absent or not a text
    // still finds its status.
    auto engine_name = [](const Parameter& p) {
        const Value text = engine_text(p.data.as_object().find("name"));
        return std::string(text.as_string_view());
    };
    std::unordered_map<std::string, std::size_t> prev_by_name, current_by_name;
    // Of parameters sharing a name, the last index wins, as with cells that share an id.
    for (std::size_t i = 0; i < d.prev.parameters.size(); ++i) prev_by_name[engine_name(d.prev.parameters[i])] = i;
    for (std::size_t i = 0; i < d.current.parameters.size(); ++i) current_by_name[engine_name(d.current.parameters[i])] = i;
    auto add_parameter = [&](const std::string& name) {
        ParameterChange p;
        if (auto it = prev_by_name.find(name); it != prev_by_name.end()) p.prev = it->second;
        if (auto it = current_by_name.find(name); it != current_by_name.end()) p.current = it->second;
        // A name that the engine did not return counts as unchanged; the count test also keeps the
        // lookup from adding an entry.
        p.status = engine_params.count(name) ? engine_params[name] : Status::Unchanged;
        if (p.prev != kNone && p.current != kNone) {
            const Value* ta = member(d.prev.parameters[p.prev].data, "type");
            const Value* tb = member(d.current.parameters[p.current].data, "type");
            // A type present on one side alone is a change; absent on both, with null counting as
            // absent, is not.
            p.type_changed = (ta == nullptr) != (tb == nullptr) || (ta != nullptr && *ta != *tb);
        }
        d.parameters.push_back(p);
    };
    for (std::size_t i = 0; i < d.prev.parameters.size(); ++i) {
        const std::string name = engine_name(d.prev.parameters[i]);
        // Lets a repeated name through once, at its last place: a, b, a gives b, then a.
        // Parameters that exist just in the current version follow after these, in their own
        // order.
        if (prev_by_name[name] == i) add_parameter(name);
    }
    for (std::size_t i = 0; i < d.current.parameters.size(); ++i) {
        const std::string name = engine_name(d.current.parameters[i]);
        if (current_by_name[name] == i && !prev_by_name.count(name)) add_parameter(name);
    }
    return d;
}

NotebookDiff single_notebook(const json::Value& document) {
    NotebookDiff d;
    d.current = read_notebook(document);
    d.cells.reserve(d.current.cells.size());
    // No match keys are built, so cells sharing an id are all listed here, where a diff would keep
    // the last one, and no notes are written.
    for (std::size_t i = 0; i < d.current.cells.size(); ++i) {
        CellChange c;
        c.current = i;
        d.cells.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < d.current.parameters.size(); ++i) {
        ParameterChange p;
        p.current = i;
        d.parameters.push_back(p);
    }
    return d;
}

}  // namespace olvex::view
