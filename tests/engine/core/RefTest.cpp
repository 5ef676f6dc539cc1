/*
 * Checks handles to engine objects after the object has died. A Ref then compares equal to null,
 * but keeps the identity of its object for comparison and hashing, so containers keyed by handles
 * go on working. Require turns a missing object into an error that names the type.
 */
#include "engine/core/Ref.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace Engine;

namespace {

struct Asset : Object {
    explicit Asset(std::string name) : Object(std::move(name)) {}
};

TEST(RefTest, IdentityStaysTheKeyWhenObjectsDie) {
    auto* a = new Asset("a");
    auto* b = new Asset("b");
    Ref<Asset> ra(a), rb(b), ra2(a);
    // Filled while both objects live, then searched after they die; a hash that changed on
    // destruction would lose the entries.
    std::unordered_map<Ref<Asset>, int> map{{ra, 1}, {rb, 2}};
    Object::DestroyImmediate(a);
    Object::DestroyImmediate(b);

    EXPECT_TRUE(ra == nullptr);
    EXPECT_FALSE(ra.alive());
    EXPECT_FALSE(ra == rb) << "two dead handles of different objects are different keys";
    EXPECT_TRUE(ra == ra2);
    EXPECT_EQ(std::hash<Ref<Asset>>()(ra), std::hash<Ref<Asset>>()(ra2));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(ra), 1) << "found again after its object died";
    EXPECT_EQ(map.at(rb), 2);
    // Erased through another handle than the one inserted, as both stand for the same object.
    EXPECT_EQ(map.erase(ra2), 1u);

    Ref<Object> base(ra);
    EXPECT_TRUE(base == ra) << "a base-typed handle of the same object";
    std::unordered_set<Ref<Asset>> set{ra, ra2, rb};
    EXPECT_EQ(set.size(), 2u);
}

TEST(RefTest, RequireNamesTheTypeWhenThereIsNoObject) {
    auto* a = new Asset("a");
    Ref<Asset> ref(a);
    EXPECT_EQ(&ref.Require(), a);
    Object::DestroyImmediate(a);
    try {
        // The message tells a destroyed object from a reference that was never set.
        ref.Require();
        FAIL() << "no error";
    } catch (const MissingReferenceError& e) {
        EXPECT_EQ(std::string(e.what()), "Asset: the object was destroyed but is still being accessed");
    }
    try {
        Ref<Asset>().Require();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Asset: the reference was never set");
    }
}

TEST(RefTest, AnObjectIsDestroyedOnce) {
    auto* a = new Asset("a");
    Ref<Asset> ref(a);
    EXPECT_EQ(a->lifeState(), LifeState::Alive);
    Object::Destroy(a); // no world runs: at once
    EXPECT_FALSE(ref);
    // Destroying through a dead handle must do nothing, in both forms.
    Object::DestroyImmediate(ref.get());
    Object::Destroy(ref.get());
}

} // namespace
