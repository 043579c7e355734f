// Sparse sets: handle reuse, the last member moving into a freed place, and the scene's two
// variants that keep the slot inside the member.

#include <catch2/catch.hpp>

#include "SceneTestSupport.h"

#include "containers/sparse_set.h"
#include "scene/SparseSets.h"

#include <map>
#include <string>
#include <vector>

using namespace scene_tests;

TEST_CASE("sparse_set reuses the last freed handle and moves the last member into a freed place", "[scene]")
{
    // Handles and dense positions are different numbers. After b and a are removed, dense is [c,
    // d], since each removal fills the gap with the last node. Adding e, f and g gives [c, d, e,
    // f, g], and removing f moves g into position 3.
    qx::sparse_set<std::string> set;
    const uint32_t a = set.insert("a"), b = set.insert("b"), c = set.insert("c"), d = set.insert("d");
    CHECK(std::vector<uint32_t>{a, b, c, d} == std::vector<uint32_t>{0, 1, 2, 3});
    set.remove(b);
    // d moved into b's dense place and keeps its handle.
    CHECK(set.dense[1].obj == "d");
    CHECK(set[d] == "d");
    CHECK(set[c] == "c");
    set.remove(a);
    const uint32_t e = set.insert("e");
    const uint32_t f = set.insert("f");
    CHECK(e == a); // last freed first
    CHECK(f == b);
    CHECK(set.insert("g") == 4);
    set.remove(b); // f
    set.remove(b); // a free handle: ignored
    set.remove(99);
    CHECK(set.size() == 4);
    std::map<std::string, uint32_t> byName;
    // Each node carries its own handle, which has to travel with it when it moves. Here d, c and g
    // have all moved, so a wrong back reference would show as a wrong pair in the map.
    for (const auto& node : set.dense)
        byName[node.obj] = node.sparseIndex;
    CHECK(byName == std::map<std::string, uint32_t>{{"c", c}, {"d", d}, {"e", e}, {"g", 4}});
}

TEST_CASE("sparse_set against a model over a random sequence of operations", "[scene]")
{
    qx::sparse_set<int> set;
    std::map<uint32_t, int> model;
    uint64_t state = 12345;
    auto next = [&] {
        // The shift keeps the upper 31 bits: the low bits of such a generator repeat after short
        // periods, and 31 bits fit a non-negative int.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    };
    for (int step = 0; step < 5000; ++step)
    {
        // The empty test comes first, so the modulo below never divides by zero. Two draws in
        // three insert, so the set grows while removals keep freeing handles.
        if (model.empty() || next() % 3 != 0)
        {
            const int value = static_cast<int>(next());
            const uint32_t handle = set.insert(value);
            // A handle may come back only after its removal, so a new one must not be among the
            // live ones.
            REQUIRE(model.count(handle) == 0);
            model[handle] = value;
        }
        else
        {
            auto it = model.begin();
            std::advance(it, next() % model.size());
            // The set goes first, because erasing from the model invalidates the iterator that
            // holds the handle.
            set.remove(it->first);
            model.erase(it);
        }
        REQUIRE(set.size() == model.size());
    }
    for (const auto& [handle, value] : model)
    {
        CHECK(set.contains(handle));
        CHECK(set[handle] == value);
    }
}

TEST_CASE("Scene sets keep each member's slot inside the member", "[scene]")
{
    SECTION("game objects: removal moves the last one, Clear resets every slot")
    {
        // The argument picks which entry of sparseIndex this set writes, so entry 0 has to stay at
        // kNoSlot throughout.
        SparseGameObjectsSet set(1);
        std::vector<std::shared_ptr<GameObject>> objects;
        for (int i = 0; i < 4; ++i)
        {
            objects.push_back(MakeObject("o" + std::to_string(i)));
            set.Insert(objects.back());
        }
        set.Insert(nullptr);
        CHECK(set.dense.size() == 4);
        set.Remove(objects[1]);
        CHECK(objects[1]->sparseIndex[1] == GameObject::kNoSlot);
        CHECK(objects[1]->sparseIndex[0] == GameObject::kNoSlot); // the other entry is untouched
        CHECK(set.dense[1] == objects[3]);
        CHECK(set.Contains(objects[3].get()));
        CHECK_FALSE(set.Contains(objects[1].get()));
        set.Insert(objects[1]);
        // The slot is a handle too: dense[1] was taken over by objects[3], yet slot 1 is the one
        // given out again.
        CHECK(objects[1]->sparseIndex[1] == 1); // the freed slot
        set.Clear();
        for (const auto& go : objects)
            CHECK(go->sparseIndex[1] == GameObject::kNoSlot);
        CHECK(set.dense.empty());
        CHECK(set.nextFreeIndex == -1);
        CHECK(objects[0].use_count() == 1); // the set let go
    }
    SECTION("components: a component of another set of the same kind is not a member")
    {
        SparseComponentsSet first(Component::SparseIndex::Update);
        SparseComponentsSet second(Component::SparseIndex::Update);
        Probe a, b, c;
        first.Insert(&a);
        first.Insert(&b);
        second.Insert(&c);
        // Slot 0 is in use in first as well, by a. The lookup therefore has to compare the member
        // found there, or the Remove below would drop a.
        CHECK(first.DenseIndexOf(&c) == -1); // c's slot 0 is a slot of second
        first.Remove(&c);
        CHECK(first.dense.size() == 2);
        first.Remove(&a);
        CHECK(first.dense == std::vector<Component*>{&b});
        CHECK(a.sparseIndex[Component::SparseIndex::Update] == Component::kNoSlot);
        CHECK(a.sparseIndex[Component::SparseIndex::RenderUpdate] == Component::kNoSlot);
        CHECK(first.DenseIndexOf(&b) == 0);
    }
}
