#include "kept_cell_looks.hpp"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "allowed_cpus.hpp"
#include "cell_changed.hpp"
#include "cleanup.hpp"
#include "json/node.hpp"

OLVEX_BEGIN_NAMESPACE

using json::Object;
using json::Value;

namespace {

// Fewer cells than this are looked at on the calling thread alone: a thread costs more.
constexpr std::size_t kCellsPerThread = 512;
// The cells one thread takes at a time.
constexpr std::size_t kBatch = 64;
constexpr unsigned kMaxLookThreads = 8;
// Deeper values, and objects of more members (compared member by member without an index),
// are left to the change test.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxMembers = 64;

const Value* member(const Object& o, std::string_view key) noexcept { return member_without_index(o, key); }

// The member of `b` that goes with member `i` of `a`: mostly the one at the same place.
const Value* counterpart(const Object& a, std::size_t i, const Object& b) noexcept {
    const Object::Member& m = *(a.begin() + i);
    if (i < b.size() && (b.begin() + i)->key == m.key) return &(b.begin() + i)->value;
    return member(b, m.key);
}

Likeness differs_unless(bool same) noexcept { return same ? Likeness::Alike : Likeness::Different; }

// JSON equality (value.hpp's operator==) of two values that the look reads.
Likeness equal(const Value& a, const Value& b, int depth) noexcept {
    if (a.same(b)) return Likeness::Alike;
    if (depth > kMaxDepth) return Likeness::Unknown;
    if (a.is_string() && b.is_string()) return differs_unless(a.as_string_view() == b.as_string_view());
    if (a.is_array() && b.is_array()) {
        const json::Array& xs = a.as_array();
        const json::Array& ys = b.as_array();
        if (xs.size() != ys.size()) return Likeness::Different;
        Likeness found = Likeness::Alike;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const Value& x = xs[i];
            const Value& y = ys[i];
            // Lines of source, the most of what is compared, without a call.
            if (x.is_string() && y.is_string()) {
                if (x.as_string_view() != y.as_string_view()) return Likeness::Different;
                continue;
            }
            const Likeness item = equal(x, y, depth + 1);
            if (item == Likeness::Different) return item;
            if (item == Likeness::Unknown) found = item;
        }
        return found;
    }
    if (a.is_object() && b.is_object()) {
        const Object& xs = a.as_object();
        const Object& ys = b.as_object();
        if (xs.size() != ys.size()) return Likeness::Different;
        if (xs.size() > kMaxMembers) return Likeness::Unknown;
        Likeness found = Likeness::Alike;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const Value* y = counterpart(xs, i, ys);
            if (y == nullptr) return Likeness::Different;
            const Likeness item = equal((xs.begin() + i)->value, *y, depth + 1);
            if (item == Likeness::Different) return item;
            if (item == Likeness::Unknown) found = item;
        }
        return found;
    }
    if (a.is_number() && b.is_number()) {
        // Integers and doubles of one value in different forms; rare. The comparison of
        // two scalars reads them only.
        try {
            return differs_unless(a == b);
        } catch (...) {
            return Likeness::Unknown;
        }
    }
    // Different kinds, or two booleans that same() did not match (equal nulls and booleans are
    // the same bits).
    return Likeness::Different;
}

// Whether `parents` is a member whose names the change test can take out of both cells:
// absent, null, or an array of objects.
bool droppable(const Value* parents) noexcept {
    if (parents == nullptr || parents->is_null()) return true;
    if (!parents->is_array()) return false;
    const json::Array& entries = parents->as_array();
    return std::all_of(entries.begin(), entries.end(), [](const Value& e) { return e.is_object(); });
}

// The members of `a` and `b` other than those `skipped` leaves out, as equal() compares them
// (each pair through `compare`). Both must have the same members apart from those.
template <typename Skipped, typename Compare>
Likeness members_alike(const Object& a, const Object& b, Skipped skipped, Compare compare) noexcept {
    if (a.size() > kMaxMembers || b.size() > kMaxMembers) return Likeness::Unknown;
    std::size_t counted_a = 0, counted_b = 0;
    Likeness found = Likeness::Alike;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Object::Member& m = *(a.begin() + i);
        if (skipped(m.key)) continue;
        ++counted_a;
        const Value* other = counterpart(a, i, b);
        if (other == nullptr) return Likeness::Different;
        const Likeness item = compare(m.key, m.value, *other);
        if (item == Likeness::Different) return item;
        if (item == Likeness::Unknown) found = item;
    }
    for (const Object::Member& m : b) counted_b += skipped(m.key) ? 0 : 1;
    return counted_a == counted_b ? found : Likeness::Different;
}

// Parent entries compared without their names (the change test takes them out first).
Likeness parents_alike(const Value& a, const Value& b) noexcept {
    if (!a.is_array() || !b.is_array()) return equal(a, b, 2);
    const json::Array& xs = a.as_array();
    const json::Array& ys = b.as_array();
    if (xs.size() != ys.size()) return Likeness::Different;
    Likeness found = Likeness::Alike;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const Likeness item = members_alike(
            xs[i].as_object(), ys[i].as_object(), [](std::string_view key) { return key == "name"; },
            [](std::string_view, const Value& x, const Value& y) { return equal(x, y, 4); });
        if (item == Likeness::Different) return item;
        if (item == Likeness::Unknown) found = item;
    }
    return found;
}

Likeness canvas_alike(const Value& a, const Value& b) noexcept {
    if (!a.is_object() || !b.is_object()) return Likeness::Unknown;
    const Object& x = a.as_object();
    const Object& y = b.as_object();
    if (!droppable(member(x, "parents")) || !droppable(member(y, "parents"))) return Likeness::Unknown;
    return members_alike(
        x, y, [](std::string_view key) { return key == "name"; },
        [](std::string_view key, const Value& p, const Value& q) {
            return key == "parents" ? parents_alike(p, q) : equal(p, q, 2);
        });
}

Likeness metadata_alike(const Value& a, const Value& b) noexcept {
    if (!a.is_object() || !b.is_object()) return Likeness::Unknown;
    return members_alike(
        a.as_object(), b.as_object(), [](std::string_view) { return false; },
        [](std::string_view key, const Value& p, const Value& q) {
            return key == "canvas" ? canvas_alike(p, q) : equal(p, q, 1);
        });
}

bool left_out(std::string_view key) noexcept { return key == "outputs" || key == "execution_count"; }

// Whether the canvas names of two cell objects of the merge's maps are equal (false where
// the look cannot tell).
bool names_alike(const Value& older, const Value& newer) noexcept {
    const Value* a = member(older.as_object(), "metadata");
    const Value* b = member(newer.as_object(), "metadata");
    if (a == nullptr || b == nullptr || !a->is_object() || !b->is_object()) return false;
    const Value* x = member(a->as_object(), "canvas");
    const Value* y = member(b->as_object(), "canvas");
    if (x == nullptr || y == nullptr || !x->is_object() || !y->is_object()) return false;
    const Value* p = member(x->as_object(), "name");
    const Value* q = member(y->as_object(), "name");
    if (p == nullptr || q == nullptr) return p == q;
    return equal(*p, *q, 0) == Likeness::Alike;
}

// The look at one pair of versions of a cell, from several threads at once.
void look(const MergeState& state, KeptCell& cell) noexcept {
    const Value& base = base_of(state, cell).data();
    const Value& current = current_of(state, cell).data();
    cell.current_look = look_at(base, current);
    cell.current_names_same = cell.current_look == Likeness::Alike && names_alike(base, current);
    const MergeCell* incoming = incoming_of(state, cell);
    if (incoming == nullptr) return;
    cell.incoming_look = look_at(base, incoming->data());
    cell.incoming_names_same = cell.incoming_look == Likeness::Alike && names_alike(base, incoming->data());
}

}  // namespace

Likeness look_at(const Value& older, const Value& newer) noexcept {
    if (!older.is_object() || !newer.is_object()) return Likeness::Unknown;
    if (older.same(newer)) return Likeness::Alike;
    const Object& a = older.as_object();
    const Object& b = newer.as_object();
    // The change test's difference: every member of the older cell is in the newer one (those
    // left out too), and the newer has no other member than those left out; the members both
    // have are equal, the metadata apart from the names.
    const Value* metadata = member(a, "metadata");
    if (metadata == nullptr || member(b, "metadata") == nullptr) return Likeness::Unknown;
    for (const Object::Member& m : a) {
        if (left_out(m.key) && member(b, m.key) == nullptr) return Likeness::Different;
    }
    return members_alike(a, b, left_out, [](std::string_view key, const Value& p, const Value& q) {
        return key == "metadata" ? metadata_alike(p, q) : equal(p, q, 1);
    });
}

bool same_canvas_name(const MergeCell& a, const MergeCell& b) {
    const Value* x = a.canvas_member("name");
    const Value* y = b.canvas_member("name");
    if (x == nullptr || y == nullptr) return x == y;
    return *x == *y;
}

unsigned default_look_threads() noexcept { return std::min(allowed_cpus(), kMaxLookThreads); }

const Value* member_without_index(const Object& o, std::string_view key) noexcept {
    for (const Object::Member& m : o) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

void run_side_by_side(unsigned threads, const std::function<void(std::size_t)>& task, std::size_t tasks) {
    const std::size_t helpers_wanted = std::min<std::size_t>(threads, tasks) > 1 ? std::min<std::size_t>(threads, tasks) - 1 : 0;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(i);
    };
    std::vector<std::thread> helpers;
    if (helpers_wanted > 0) {
        // The helpers keep the signals blocked that the merge command handles, so that their
        // handlers run on this thread (cleanup.hpp).
        sigset_t old;
        cleanup::block_signals(&old);
        try {
            helpers.reserve(helpers_wanted);
            while (helpers.size() < helpers_wanted) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: those there are share the tasks.
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    work();
    for (std::thread& t : helpers) t.join();
}

namespace {

// The members taken out of parent entries by one batch of looks, let go by the calling thread.
using Taken = std::vector<Object::Member>;

// Takes "name" out of every parent entry of `cell` into `taken`: what the change test does,
// without letting go of the members (see take_member); false where the canvas is not known.
bool take_parent_names(const MergeCell& cell, Taken& taken) {
    const Object* canvas = cell.known_canvas();
    if (canvas == nullptr) return false;
    const Value* parents = member(*canvas, "parents");
    if (parents == nullptr || !parents->is_array()) return true;
    for (const Value& entry : parents->as_array()) {
        Object& members = entry.as_object();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if ((members.begin() + i)->key != "name") continue;
            taken.emplace_back();  // room first: once taken, the member must not be let go here
            taken.back() = json::detail::Access::take_member(members, i);
            break;
        }
    }
    return true;
}

// The parents' names of the versions of a cell's known looks (whose entries the look found
// objects), taken out on the thread that looked: the documents share no node, so no other
// thread changes those entries. False where that failed (no memory): the cell keeps what is
// left for its change test.
bool take_names(const MergeState& state, KeptCell& cell, Taken& taken) noexcept {
    const bool current = cell.current_look != Likeness::Unknown;
    const bool incoming = cell.incoming_look != Likeness::Unknown;
    try {
        if ((current || incoming) && !take_parent_names(base_of(state, cell), taken)) return false;
        if (current && !take_parent_names(current_of(state, cell), taken)) return false;
        if (incoming && !take_parent_names(*incoming_of(state, cell), taken)) return false;
    } catch (...) {
        return false;
    }
    cell.names_gone = true;
    return true;
}

}  // namespace

std::vector<KeptCell> kept_cells_looked_at(MergeState& state, unsigned threads, bool look_now) {
    std::vector<KeptCell> cells;
    cells.reserve(state.base_cells.size());
    std::uint32_t at = 0;
    for (const auto& entry : state.base_cells) {
        const std::string_view cell_id = entry.first;
        const std::size_t current_at = state.current_cells.place_of(cell_id);
        if (current_at == CellTable::npos) {
            ++at;
            continue;
        }
        const std::size_t incoming_at = state.incoming_cells.place_of(cell_id);
        KeptCell& cell = cells.emplace_back();
        cell.base_at = at++;
        cell.current_at = static_cast<std::uint32_t>(current_at);
        if (incoming_at != CellTable::npos) cell.incoming_at = static_cast<std::uint32_t>(incoming_at);
    }
    if (!look_now) return cells;

    // Each task is the next batch of cells; each cell is looked at by one thread, which
    // writes only that cell's looks.
    const std::size_t wanted = std::min<std::size_t>(threads, cells.size() / kCellsPerThread);
    // Where the documents share no node, each thread also takes the parents' names out of the
    // cells it looked at. The members taken are let go by this thread alone (the counts of
    // a document's shared keys and of its arena are changed by one thread at a time), batch by
    // batch between its own looks, so that few wait at a time.
    const std::size_t batches = (cells.size() + kBatch - 1) / kBatch;
    const bool take = state.trees_apart;
    std::vector<Taken> taken(take ? batches : 0);
    std::mutex done_mutex;
    std::vector<std::size_t> done;  // batches whose members wait to be let go
    const std::thread::id caller = std::this_thread::get_id();
    const auto let_go = [&] {
        std::vector<std::size_t> ready;
        {
            const std::lock_guard<std::mutex> lock(done_mutex);
            ready.swap(done);
        }
        for (const std::size_t batch : ready) Taken().swap(taken[batch]);
    };
    const auto look_batch = [&](std::size_t batch) {
        const std::size_t from = batch * kBatch;
        const std::size_t to = std::min(cells.size(), from + kBatch);
        bool taking = take;
        for (std::size_t i = from; i < to; ++i) {
            look(state, cells[i]);
            if (taking) taking = take_names(state, cells[i], taken[batch]);
        }
        if (!take) return;
        try {
            const std::lock_guard<std::mutex> lock(done_mutex);
            done.push_back(batch);
        } catch (...) {
            // Let go at the end instead.
        }
        if (std::this_thread::get_id() == caller) let_go();
    };
    run_side_by_side(static_cast<unsigned>(std::max<std::size_t>(wanted, 1)), look_batch, batches);
    taken.clear();
    return cells;
}

OLVEX_END_NAMESPACE
