// A first look at the change tests of the kept cells, taken on several threads before the
// visits: for each cell that the ancestor and the current version hold, whether the current
// and the incoming version are alike to the ancestor's apart from what the change test leaves
// out (the outputs, the execution count, the parents' names) and the canvas name.
//
// The visits change no member of a cell's versions other than the canvas name before they
// come to the cell (a name clash marks or renames another cell, nothing more), so what the
// look found still holds at the cell's visit once its names are compared there; the visit of
// a cell that is alike takes no difference at all. The threads only read: no Value is copied,
// and no member is looked up through an object's index (which the first lookup of a large
// object builds), so that versions which share nodes, as the caller's documents may, are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "merge_state.hpp"

OLVEX_BEGIN_NAMESPACE

/// What the look found of one newer version against the ancestor's.
enum class Likeness : std::uint8_t {
    Unknown,    ///< not looked at, or not a shape the look reads: the change test decides
    Alike,      ///< alike apart from the canvas name (and what the change test leaves out)
    Different,  ///< different in a member other than the canvas name: a change for sure
};

/// One cell that the ancestor and the current version hold, in the ancestor's order: 16 bytes,
/// its versions by their places in the version tables (base_of, current_of, incoming_of give
/// the views) and the looks' findings in bits of one byte.
struct KeptCell {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t base_at = 0;         // the cell's place in base_cells (base_cells.id_at gives its id)
    std::uint32_t current_at = 0;      // in current_cells
    std::uint32_t incoming_at = kNone; // in incoming_cells; none when the incoming version removed it
    Likeness current_look : 2 = Likeness::Unknown;
    Likeness incoming_look : 2 = Likeness::Unknown;
    // The parents' names of both versions of each known look are gone already, as the change
    // test would take them out.
    bool names_gone : 1 = false;
    // The look found the canvas names of the ancestor's and that version equal as well (good
    // while MergeCell::names_set() stays as it was after the looks).
    bool current_names_same : 1 = false;
    bool incoming_names_same : 1 = false;
};

/// The views of a kept cell's versions; none for an incoming version the branch removed.
inline const MergeCell& base_of(const MergeState& state, const KeptCell& cell) {
    return state.base_cells.view_at(cell.base_at);
}
inline const MergeCell& current_of(const MergeState& state, const KeptCell& cell) {
    return state.current_cells.view_at(cell.current_at);
}
inline const MergeCell* incoming_of(const MergeState& state, const KeptCell& cell) {
    return cell.incoming_at == KeptCell::kNone ? nullptr : &state.incoming_cells.view_at(cell.incoming_at);
}

/// The kept cells of `state`, in the order of base_cells, each looked at (on up to `threads`
/// threads, the calling one among them; fewer where the cells are few or threads cannot be
/// had). None of the looks is taken when `look` is false.
///
/// Where the documents share no node (state.trees_apart), the parents' names that the visits'
/// change tests would take out of the versions of the known looks go at once, on the thread
/// that looked (names_gone). A cell that no visit comes to loses them too; no step reads them,
/// and no such version is in the result.
std::vector<KeptCell> kept_cells_looked_at(MergeState& state, unsigned threads, bool look);

/// The likeness of `newer` to `older`, two cell objects of the merge's maps (Unknown for any
/// other shape). Reads only, as the threads may.
Likeness look_at(const json::Value& older, const json::Value& newer) noexcept;

/// Whether the canvas names of two cell views are equal as the change test compares them:
/// both absent, or both present and equal.
bool same_canvas_name(const MergeCell& a, const MergeCell& b);

/// The threads that the looks take by default: one for each CPU that the process may run on,
/// at most eight.
unsigned default_look_threads() noexcept;

/// The member `key` of `o`, found member by member as the threads may (never through the
/// object's index, which a lookup may build).
const json::Value* member_without_index(const json::Object& o, std::string_view key) noexcept;

/// Runs task(0) ... task(tasks - 1), each once, on up to `threads` threads, the calling one
/// among them (those to be had share the tasks). The helpers keep the signals blocked that
/// the merge command handles.
void run_side_by_side(unsigned threads, const std::function<void(std::size_t)>& task, std::size_t tasks);

OLVEX_END_NAMESPACE
