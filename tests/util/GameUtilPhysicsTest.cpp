/*
 * Exercises the physics helpers in two ways. The linecast test places real box colliders in the
 * scene and queries them, while the nearest-hit test builds hit records by hand, so their
 * distances have nothing to do with where the walls stand. Both expect a miss to come back as a
 * record with a null collider.
 */
#include "util/GameUtil.h"

#include "support/PlayerFixture.h"

#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Engine::GameObject;
using Engine::QueryTriggerInteraction;
using Engine::RaycastHit;
using Engine::Vector3;
using Game::GameUtil;

namespace {

class GameUtilPhysicsTest : public PlayerFixture {
protected:
    // The box keeps its default size, and the expected distances rely on its near face lying 0.5
    // before z: a wall at 5 is hit at 4.5.
    Engine::Collider* Wall(const std::string& name, float z) {
        auto* go = GameObject::Create(name);
        go->transform()->SetPosition(Vector3(0.0f, 0.0f, z));
        return go->AddComponent<Engine::BoxCollider>();
    }
};

TEST_F(GameUtilPhysicsTest, HitBuffersStartEmpty) {
    const std::vector<RaycastHit> hits = GameUtil::CreateRaycastHitArr(20);
    ASSERT_EQ(hits.size(), 20u);
    for (const RaycastHit& h : hits)
        EXPECT_EQ(h.collider(), nullptr);
    // Zero is a valid length and gives an empty buffer; a negative one throws.
    EXPECT_TRUE(GameUtil::CreateRaycastHitArr(0).empty());
    EXPECT_EQ(GameUtil::CreateRaycastHit().collider(), nullptr);
    EXPECT_THROW(GameUtil::CreateRaycastHitArr(-1), std::invalid_argument);
}

TEST_F(GameUtilPhysicsTest, LinecastReturnsTheNearestHitOrAnEmptyRecord) {
    Wall("near", 5.0f);
    Wall("far", 8.0f);
    const RaycastHit hit =
        GameUtil::Linecast(Vector3::zero, Vector3(0.0f, 0.0f, 10.0f), -1, QueryTriggerInteraction::Ignore);
    ASSERT_NE(hit.collider(), nullptr);
    EXPECT_EQ(hit.collider()->name(), "near");
    EXPECT_NEAR(hit.distance(), 4.5f, 1e-3f);
    EXPECT_EQ(
        GameUtil::Linecast(Vector3::zero, Vector3(0.0f, 0.0f, 4.0f), -1, QueryTriggerInteraction::Ignore)
            .collider(),
        nullptr)
        << "the segment ends short of the wall";
    // The mask admits layer 5 only, and the walls were never put on it, so the same segment now
    // misses.
    EXPECT_EQ(
        GameUtil::Linecast(Vector3::zero, Vector3(0.0f, 0.0f, 10.0f), 1 << 5, QueryTriggerInteraction::Ignore)
            .collider(),
        nullptr);
}

TEST_F(GameUtilPhysicsTest, NearestHitSkipsTheExcludedOwnerAndHonoursTheCount) {
    // The owner of a hit on a body's part is the body's object.
    auto* self = GameObject::Create("self");
    self->AddComponent<Engine::Rigidbody>()->SetUseGravity(false);
    auto* part = GameObject::Create("part");
    part->transform()->SetParent(self->transform(), false);
    Engine::Collider* own = part->AddComponent<Engine::BoxCollider>();
    Engine::Collider* a = Wall("a", 20.0f);
    Engine::Collider* b = Wall("b", 30.0f);
    // Left unsorted on purpose of the search: the nearest hit is in the middle, so taking the
    // first or last entry would fail.
    const std::vector<RaycastHit> hits = {RaycastHit(a, Vector3::zero, Vector3::up, 5.0f),
                                          RaycastHit(own, Vector3::zero, Vector3::up, 3.0f),
                                          RaycastHit(b, Vector3::zero, Vector3::up, 4.0f)};
    struct Case {
        const char* name;
        std::string exclude;
        int count;
        const char* expected; // owner name, nullptr for none
        float distance;
    };
    // With "self" excluded and a count of 2, only a (5) and own (3) are examined; own is skipped,
    // so a wins although b at 4 is nearer. A count above the length is cut to the length.
    const Case cases[] = {
        {"excluded nearest", "self", 3, "b", 4.0f},        {"nothing excluded", "other", 3, "self", 3.0f},
        {"count above the length", "self", 99, "b", 4.0f}, {"count limits the search", "self", 2, "a", 5.0f},
        {"zero count", "self", 0, nullptr, 0.0f},          {"negative count", "self", -3, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a filled record, so the misses prove that the call empties it.
        RaycastHit out = hits[0];
        const bool found = GameUtil::GetNearestHitInfo(hits, c.exclude, c.count, out);
        EXPECT_EQ(found, c.expected != nullptr);
        if (c.expected) {
            ASSERT_NE(out.transform(), nullptr);
            EXPECT_EQ(out.transform()->name(), c.expected);
            EXPECT_EQ(out.distance(), c.distance);
        } else {
            EXPECT_EQ(out.collider(), nullptr) << "the out record is emptied";
        }
    }
    RaycastHit out;
    EXPECT_FALSE(GameUtil::GetNearestHitInfo({}, "self", 3, out));
    // A taken hit at distance 0 does not block a later, farther one.
    const std::vector<RaycastHit> zero = {RaycastHit(a, Vector3::zero, Vector3::up, 0.0f),
                                          RaycastHit(b, Vector3::zero, Vector3::up, 7.0f), RaycastHit()};
    // Here b at 7 is expected although a at 0 is nearer, and the trailing record without a
    // collider must not be chosen.
    ASSERT_TRUE(GameUtil::GetNearestHitInfo(zero, "", 3, out));
    EXPECT_EQ(out.collider(), b);
}

} // namespace
