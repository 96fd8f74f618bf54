// OrderedMap against a plain model (a vector of pairs searched linearly): the same order and
// values after every kind of change, across the table's growth and the reuse of removed rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ordered_map.hpp"

namespace {

using Map = olvex::OrderedMap<std::string, int>;
using Model = std::vector<std::pair<std::string, int>>;

// Copies the entries in iteration order, so one comparison with the model checks order, keys and
// values together.
Model contents(const Map& map) {
    Model out;
    for (const auto& [k, v] : map) out.emplace_back(k, v);
    return out;
}

// The fixed seed makes each run take the same steps, so the step number printed on a failure leads
// back to the same change.
TEST(OrderedMap, FollowsAModelThroughRandomChanges) {
    std::mt19937 rng(7);
    Map map;
    Model model;
    // Every use searches again: erase and insert on the vector invalidate iterators, so none is
    // kept across a change.
    auto at = [&model](const std::string& k) {
        return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; });
    };
    for (int step = 0; step < 20000; ++step) {
        // Few keys, so that assignments replace, removals hit and insertions move entries.
        const std::string key = "k" + std::to_string(rng() % 300);
        switch (rng() % 4) {
            case 0:
            case 1:
                // A known key keeps its position and only takes the new value; an unknown one goes
                // to the end, as emplace_back does in the model.
                map.assign(key, step);
                if (auto it = at(key); it != model.end()) {
                    it->second = step;
                } else {
                    model.emplace_back(key, step);
                }
                break;
            case 2:
                EXPECT_EQ(map.erase(key), at(key) != model.end());
                if (auto it = at(key); it != model.end()) model.erase(it);
                break;
            case 3: {
                if (model.empty()) break;
                // This has to be a copy: erasing from the model below shifts its entries, and a
                // reference would then name another key.
                const std::string after = model[rng() % model.size()].first;
                // With both keys equal, the model would erase its own anchor and then insert past
                // its end.
                if (after == key) break;
                map.insert_after(after, key, step);
                if (auto it = at(key); it != model.end()) model.erase(it);
                // The anchor is looked up again after the erase. With a, b, c and a moved after c,
                // the erase leaves b, c; c is now at 1, so a goes in at 2: b, c, a.
                model.insert(at(after) + 1, {key, step});
                break;
            }
        }
        ASSERT_EQ(map.size(), model.size()) << step;
        // The full comparison walks all entries, so it runs every 97 steps, while the size is
        // checked at each one.
        if (step % 97 == 0) {
            ASSERT_EQ(contents(map), model) << step;
        }
    }
    EXPECT_EQ(contents(map), model);
    for (const auto& [k, v] : model) {
        ASSERT_NE(map.find(k), nullptr);
        EXPECT_EQ(*map.find(k), v);
    }
    EXPECT_FALSE(map.contains("absent"));
    EXPECT_THROW(map.insert_after("absent", "x", 1), std::out_of_range);
}

TEST(OrderedMap, ValuesStayInPlaceWhileTheMapGrowsAndCopiesAndMovesKeepTheOrder) {
    Map map;
    map.assign("first", 1);
    // Taken before 100000 insertions; the address must survive each growth of the table.
    int* first = map.find("first");
    for (int i = 0; i < 100000; ++i) map.assign(std::to_string(i), i);
    EXPECT_EQ(first, map.find("first"));
    EXPECT_EQ(*first, 1);
    map.insert_after("first", "second", 2);
    Map copy = map;
    Map moved = std::move(map);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
    map.assign("again", 3);
    EXPECT_EQ(contents(map), (Model{{"again", 3}}));
    EXPECT_EQ(contents(copy), contents(moved));
    // The 100000 numbers plus "first" and "second".
    ASSERT_EQ(moved.size(), 100002u);
    auto it = moved.begin();
    EXPECT_EQ((it++)->first, "first");
    EXPECT_EQ(it->first, "second");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.find("first"), nullptr);
}

// A key whose copy fails: the entry it was to take is not made, so the map is as it was, and
// the room goes to a later entry (under the sanitizers: nothing destroyed twice or left over).
struct Fragile {
    std::string name;
    explicit Fragile(std::string n) : name(std::move(n)) {}
    // Declaring this constructor leaves the type without a move constructor, so a temporary key is
    // copied too and can throw.
    Fragile(const Fragile& other) : name(other.name) {
        if (name.rfind("bad", 0) == 0) throw std::runtime_error("refused");
    }
    friend bool operator==(const Fragile& a, const Fragile& b) { return a.name == b.name; }
};
struct FragileHash {
    std::size_t operator()(const Fragile& k) const noexcept { return std::hash<std::string>{}(k.name); }
};

TEST(OrderedMap, AKeyThatFailsToCopyLeavesTheMapAsItWas) {
    olvex::OrderedMap<Fragile, std::string, FragileHash> map;
    for (int i = 0; i < 40; ++i) map.assign(Fragile("k" + std::to_string(i)), std::string(40, 'v'));
    EXPECT_TRUE(map.erase(Fragile("k3")));
    EXPECT_THROW(map.assign(Fragile("bad-reused-room"), "x"), std::runtime_error);
    EXPECT_THROW(map.assign(Fragile("bad-new-room"), "x"), std::runtime_error);
    EXPECT_THROW(map.insert_after(Fragile("k0"), Fragile("bad-after"), "x"), std::runtime_error);
    // 40 entries less k3; the three refused keys add nothing.
    EXPECT_EQ(map.size(), 39u);
    EXPECT_EQ(map.find(Fragile("bad-new-room")), nullptr);
    map.assign(Fragile("late"), "y");
    map.insert_after(Fragile("k0"), Fragile("after"), "z");
    std::vector<std::string> names;
    for (const auto& [k, v] : map) names.push_back(k.name);
    ASSERT_EQ(names.size(), 41u);
    EXPECT_EQ(names[0], "k0");
    EXPECT_EQ(names[1], "after");
    EXPECT_EQ(names[2], "k1");
    // The order is k0, after, k1, k2, k4, as k3 was removed.
    EXPECT_EQ(names[4], "k4");
    EXPECT_EQ(names.back(), "late");
}

}  // namespace
