/*
 * Drives the engine's physics through game objects and checks the outcome against simple geometry,
 * heap counters or an earlier run. A typical test builds a scene, lets the player run frames or
 * seconds so that the physics steps, then reads heights, collider counts or query hits. Object
 * creation and the Physics queries act on whichever world is current, so tests with a second world
 * enter a World::Scope to build in it, step it or query it. The remaining tests cover allocation
 * by queries, bit-exact repeatability, cached static colliders, overlap accuracy and the waking of
 * sleeping bodies.
 */
#include "HeapCount.h"
#include "PhysicsFixture.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/World.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Adds a repeatable scene to the fixture. DropPile cleans up after itself, so a test can run it
// several times in one world and compare the returned numbers.
class PhysicsWorldTest : public PhysicsFixture {
protected:
    // The crates of a small pile and where they are after two seconds, bit for bit.
    std::vector<float> DropPile() {
        // Poses are read back in this order, so index 0 of the result belongs to b0, the crate
        // that gets pushed.
        std::vector<GameObject*> boxes;
        auto* ground = GameObject::Create("ground");
        ground->transform()->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        // One unit thick and centred at y = -0.5, so the top surface lies at y = 0.
        ground->AddComponent<BoxCollider>()->SetSize(Vector3(50.0f, 1.0f, 50.0f));
        for (int i = 0; i < 5; ++i) {
            auto* go = GameObject::Create("b" + std::to_string(i));
            // Each crate is shifted as well as raised, so the pile topples instead of standing as
            // a neat column: b0 starts at (0, 1, 0) and b4 at (1.2, 5.4, 0.4).
            go->transform()->SetPosition(Vector3(0.3f * static_cast<float>(i), 1.0f + 1.1f * i, 0.1f * i));
            go->AddComponent<BoxCollider>();
            go->AddComponent<Rigidbody>()->SetMass(1.0f + static_cast<float>(i));
            boxes.push_back(go);
        }
        // VelocityChange sets the speed without regard to mass. The push takes b0 away from x = 0,
        // which the repeatability test later uses as proof that something moved.
        boxes[0]->GetComponent<Rigidbody>()->AddForce(Vector3(3.0f, 0.0f, 1.0f), ForceMode::VelocityChange);
        Seconds(2.0f);
        // The poses must be copied out before the crates are destroyed below.
        const std::vector<float> out = Poses(boxes);
        Object::DestroyImmediate(ground);
        for (GameObject* b : boxes)
            Object::DestroyImmediate(b);
        return out;
    }
};

// A clock that stands still, for second worlds: whatever simulated time passes in them comes from
// the steps a test asks for.
double NoClock() {
    return 0.0;
}

float Height(GameObject* go) {
    return go->transform()->position().y;
}

// Compares each component on its own to within 0.001, which leaves room for rounding in chained
// rotations and scales.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// The first collider straight below a point in the current world, or null when the ray meets
// nothing. The same point can therefore give different answers inside and outside a World::Scope.
Collider* Below(const Vector3& from) {
    RaycastHit hit;
    return Physics::Raycast(from, Vector3::down, hit) ? hit.collider() : nullptr;
}

TEST_F(PhysicsWorldTest, TwoWorldsSimulateSideBySideEachWithItsOwnPhysics) {
    // This has to come before Ground(), because adding the first collider is what brings the
    // physics world into being. Find reports null here and does not create one.
    EXPECT_EQ(PhysicsWorld::Find(player->world()), nullptr) << "made on first use";
    Ground(); // top at 0
    GameObject* mine = Box("mine", Vector3(0.0f, 3.0f, 0.0f), Vector3::one, 1.0f);

    auto other = std::make_unique<World>(&NoClock);
    EXPECT_EQ(World::Current(), &player->world()) << "a second world stays aside";
    GameObject* theirs = nullptr;
    {
        // While this scope lives the other world is current, so both boxes below join its physics
        // and not the player's.
        World::Scope in(*other);
        Box("their ground", Vector3(0.0f, -2.5f, 0.0f), Vector3(200.0f, 1.0f, 200.0f)); // top at -2
        theirs = Box("theirs", Vector3(0.0f, 3.0f, 0.0f), Vector3::one, 1.0f);
    }
    ASSERT_NE(PhysicsWorld::Find(player->world()), nullptr);
    ASSERT_NE(PhysicsWorld::Find(*other), nullptr);
    PhysicsWorld& ours = PhysicsWorld::Of(player->world());
    PhysicsWorld& apart = PhysicsWorld::Of(*other);
    EXPECT_NE(&ours, &apart);
    EXPECT_NE(&ours.bullet(), &apart.bullet());
    // Two each, a ground and a box. A collider that had joined the wrong world would show up here
    // as 3 and 1.
    EXPECT_EQ(ours.colliderCount(), 2);
    EXPECT_EQ(apart.colliderCount(), 2);

    // The player steps its own world's physics only.
    Seconds(2.0f);
    // A box with edge 1 resting on a surface at 0 has its centre at 0.5.
    EXPECT_NEAR(Height(mine), 0.5f, 0.05f);
    // Still at its starting height, since nothing has stepped the other world yet.
    EXPECT_FLOAT_EQ(Height(theirs), 3.0f);

    {
        World::Scope in(*other);
        // 100 steps of 0.02 make the same two seconds that the player's world has already had.
        for (int i = 0; i < 100; ++i)
            apart.FixedStep(0.02f);
        EXPECT_EQ(Below(Vector3(0.0f, 10.0f, 0.0f)), theirs->GetComponent<BoxCollider>());
        // x = 50 is clear of the falling box but well within the ground, which is 200 wide and so
        // reaches x = 100.
        EXPECT_EQ(Below(Vector3(50.0f, 10.0f, 0.0f))->name(), "their ground");
    }
    // The other ground's top is at -2, so the box rests at -2 + 0.5 = -1.5. Had it met the
    // player's ground, it would have stopped at 0.5.
    EXPECT_NEAR(Height(theirs), -1.5f, 0.05f) << "fell through where the other world has its ground";
    EXPECT_NEAR(Height(mine), 0.5f, 0.05f);
    // The same ray as inside the scope, now cast in the player's world, finds the player's box.
    EXPECT_EQ(Below(Vector3(0.0f, 10.0f, 0.0f)), mine->GetComponent<BoxCollider>());

    // The other world takes its physics with it; this one runs on.
    other.reset();
    EXPECT_EQ(World::Current(), &player->world());
    // The reference tests false if the object is gone, so the assertion further down catches a
    // teardown of the other world that took this box along.
    Ref<GameObject> kept(mine);
    mine->GetComponent<Rigidbody>()->SetVelocity(Vector3(0.0f, 3.0f, 0.0f));
    Seconds(2.0f);
    ASSERT_TRUE(kept);
    EXPECT_NEAR(Height(mine), 0.5f, 0.05f);
    EXPECT_EQ(ours.colliderCount(), 2);
    EXPECT_EQ(Below(Vector3(50.0f, 10.0f, 0.0f))->name(), "ground");
}

TEST_F(PhysicsWorldTest, MembersLeaveTheWorldTheyJoinedEvenWhenAnotherIsCurrent) {
    World other(&NoClock);
    GameObject* theirs = nullptr;
    {
        World::Scope in(other);
        theirs = Box("theirs", Vector3::zero, Vector3::one, 1.0f);
    }
    PhysicsWorld& apart = PhysicsWorld::Of(other);
    // The counts are read through the reference, so they can be checked while the player's world
    // is current.
    EXPECT_EQ(apart.colliderCount(), 1);
    EXPECT_EQ(apart.bodyCount(), 1);
    {
        World::Scope in(other);
        // Switching the object off must take its collider out at once: no step runs between this
        // call and the check.
        theirs->SetActive(false);
        EXPECT_EQ(apart.colliderCount(), 0);
        theirs->SetActive(true);
    }
    EXPECT_EQ(apart.colliderCount(), 1);
    {
        World::Scope in(other);
        Object::DestroyImmediate(theirs);
    }
    EXPECT_EQ(apart.colliderCount(), 0);
    EXPECT_EQ(apart.bodyCount(), 0);
    // Nothing in this test creates an object outside a scope, so the player's world must still be
    // without physics.
    EXPECT_EQ(PhysicsWorld::Find(player->world()), nullptr) << "nothing joined the player's world";
}

// A level of static boxes and spheres, a trigger and a kinematic body of two boxes, within reach of the
// query volumes below.
void BuildLevel() {
    for (int i = 0; i < 40; ++i) {
        // Eight columns at x = -7 to 7 and five rows at z = -4 to 4, both 2 apart: i = 0 stands at
        // (-7, 0.5, -4) and i = 39 at (7, 0.5, 4).
        const Vector3 at(static_cast<float>(i % 8) * 2.0f - 7.0f, 0.5f,
                         static_cast<float>(i / 8) * 2.0f - 4.0f);
        auto* go = GameObject::Create("static" + std::to_string(i));
        go->transform()->SetPosition(at);
        // Rows hold eight, an even number, so odd and even line up as whole columns: x = -7, -3, 1
        // and 5 are boxes, the others spheres. A ray along z at x = -7 thus passes through five
        // boxes.
        if (i % 2)
            go->AddComponent<SphereCollider>()->SetRadius(0.6f);
        else
            go->AddComponent<BoxCollider>();
    }
    auto* trigger = GameObject::Create("trigger");
    trigger->AddComponent<BoxCollider>()->SetIsTrigger(true);
    trigger->transform()->SetPosition(Vector3(0.0f, 0.5f, 0.0f));
    auto* body = GameObject::Create("body");
    body->transform()->SetPosition(Vector3(1.0f, 0.5f, 1.0f));
    body->AddComponent<BoxCollider>();
    // The part has no Rigidbody of its own. With the body at (1, 0.5, 1) it stands at (1, 0.5, 2).
    auto* part = GameObject::Create("part");
    part->transform()->SetParent(body->transform(), false);
    part->transform()->SetLocalPosition(Vector3(0.0f, 0.0f, 1.0f));
    part->AddComponent<BoxCollider>();
    // Added after both colliders exist, so the body has to take over colliders that are already
    // there.
    auto* rb = body->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
}

TEST_F(PhysicsWorldTest, BufferQueriesWriteInPlaceWithoutTouchingTheHeap) {
    Ground();
    BuildLevel();
    player->RunFrames(1);
    // The buffers live outside the queries and are larger than the expected results. The lambdas
    // below hold references to them, so they must outlive the cases.
    std::array<RaycastHit, 20> hits;
    std::array<Collider*, 20> found{};
    RaycastHit one;
    // Along the column of boxes at x = -7.
    const Vector3 high(-7.0f, 0.5f, -8.0f);
    const Vector3 across = Vector3::forward;
    struct Case {
        const char* name;
        // Built before the counting starts, so whatever the wrapper itself allocates stays out of
        // the measurement.
        std::function<int()> query;
        int atLeast; // so a query that finds nothing cannot pass for one that allocates nothing
    };
    const Case cases[] = {
        {"RaycastNonAlloc", [&] { return Physics::RaycastNonAlloc(Ray(high, across), hits); }, 3},
        {"SphereCastNonAlloc", [&] { return Physics::SphereCastNonAlloc(high, 0.5f, across, hits); }, 3},
        {"OverlapSphereNonAlloc",
         [&] { return Physics::OverlapSphereNonAlloc(Vector3(0.5f, 0.5f, 0.5f), 2.5f, found); }, 5},
        {"OverlapBoxNonAlloc",
         [&] {
             return Physics::OverlapBoxNonAlloc(Vector3(0.5f, 0.5f, 0.5f), Vector3(2.0f, 1.0f, 2.0f), found,
                                                Quaternion::Euler(0.0f, 30.0f, 0.0f));
         },
         5},
        {"Raycast", [&] { return int(Physics::Raycast(high, across, one)); }, 1},
        {"SphereCast", [&] { return int(Physics::SphereCast(high, 0.5f, across, one)); }, 1},
        {"Linecast", [&] { return int(Physics::Linecast(high, Vector3(-7.0f, 0.5f, 8.0f), one)); }, 1},
        {"CheckSphere", [&] { return int(Physics::CheckSphere(Vector3(1.0f, 0.5f, 1.5f), 0.5f)); }, 1},
        {"CheckBox", [&] { return int(Physics::CheckBox(Vector3(1.0f, 0.5f, 1.5f), Vector3::one * 0.5f)); },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.query(), c.atLeast); // the first call may grow what the world keeps
        const HeapCount before = HeapSoFar();
        // Results are summed and checked after the second reading, so no test assertion runs
        // between the two heap readings.
        int total = 0;
        for (int i = 0; i < 50; ++i)
            total += c.query();
        const HeapCount after = HeapSoFar();
        EXPECT_GE(total, 50 * c.atLeast);
        EXPECT_EQ(after.calls - before.calls, 0) << (after.bytes - before.bytes) << " bytes";
    }
}

TEST_F(PhysicsWorldTest, ListQueriesAllocateTheirResultOnly) {
    Ground();
    BuildLevel();
    for (int i = 0; i < 400; ++i) // far off: they make the collider count large, not the results
        Box("far" + std::to_string(i), Vector3(500.0f + 2.0f * static_cast<float>(i), 0.5f, 500.0f),
            Vector3::one);
    player->RunFrames(1);
    struct Case {
        const char* name;
        std::function<std::size_t()> query;
        std::size_t elementSize;
    };
    const Case cases[] = {
        {"RaycastAll",
         [] { return Physics::RaycastAll(Ray(Vector3(-7.0f, 0.5f, -8.0f), Vector3::forward)).size(); },
         sizeof(RaycastHit)},
        {"OverlapSphere", [] { return Physics::OverlapSphere(Vector3(0.5f, 0.5f, 0.5f), 2.5f).size(); },
         sizeof(Collider*)},
        {"OverlapBox",
         [] { return Physics::OverlapBox(Vector3(0.5f, 0.5f, 0.5f), Vector3(2.0f, 1.0f, 2.0f)).size(); },
         sizeof(Collider*)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = c.query();
        // An empty list would need no memory at all and would meet the limits below without
        // proving anything.
        ASSERT_GE(count, 3u);
        const HeapCount before = HeapSoFar();
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(c.query(), count);
        const HeapCount after = HeapSoFar();
        // One allocation per query at most. A vector that grew element by element would need
        // several for three or more results.
        EXPECT_LE(after.calls - before.calls, 20);
        // The bytes are held to the exact result size, so neither spare capacity nor a buffer
        // sized by the collider count fits. Five pointers of 8 bytes, for example, allow 20 * 5 *
        // 8 = 800 bytes over the loop.
        EXPECT_LE(after.bytes - before.bytes, static_cast<long long>(20 * count * c.elementSize));
    }
}

TEST_F(PhysicsWorldTest, AnEmptiedWorldKeepsItsBulletSceneAndRunsTheSameAgain) {
    const std::vector<float> first = DropPile();
    PhysicsWorld& physics = PhysicsWorld::Of(player->world());
    EXPECT_EQ(physics.colliderCount(), 0);
    int marker = 0; // a fresh Bullet scene has no user info
    // The address serves as an identity tag: if the Bullet scene were replaced later, the new one
    // would not carry it.
    physics.bullet().setWorldUserInfo(&marker);
    // Another level played and cleared between them, and a lone collider made and destroyed.
    std::vector<GameObject*> level;
    for (int i = 0; i < 20; ++i)
        level.push_back(Box("l" + std::to_string(i),
                            Vector3(0.7f * static_cast<float>(i % 5), 1.0f + 0.9f * i, 0.0f),
                            Vector3::one * 0.8f, 1.0f));
    // The ground joins the list so that the loop below clears it with the crates. Left behind, it
    // would be an extra collider in the second pile's world.
    level.push_back(Ground());
    Seconds(1.0f);
    for (GameObject* go : level)
        Object::DestroyImmediate(go);
    // Created and destroyed with no step in between, the case where a collider leaves before the
    // simulation has ever seen it.
    Object::DestroyImmediate(Box("lone", Vector3::zero, Vector3::one));
    player->RunFrames(3);
    const std::vector<float> second = DropPile();
    EXPECT_EQ(physics.bullet().getWorldUserInfo(), &marker) << "the Bullet scene lives on";
    Restart(options);
    const std::vector<float> fresh = DropPile();
    // Sizes are asserted first because memcmp reads first.size() floats from both arrays.
    ASSERT_EQ(first.size(), second.size());
    ASSERT_EQ(first.size(), fresh.size());
    // Comparing bytes allows no tolerance: even a difference in the last bit, or 0 against -0,
    // fails.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(first.data(), fresh.data(), first.size() * sizeof(float)), 0);
    // Without this, piles that never moved would also match each other.
    EXPECT_GT(std::fabs(first[0]), 0.1f) << "the pushed box moved";
}

} // namespace

namespace {

// A static collider two levels below a root is cached as placed; each change above or on it must still
// reach the Bullet scene by the next step, and the ones that move nothing must keep it where it was.
TEST_F(PhysicsWorldTest, StaticCollidersFollowWhateverMovesThem) {
    struct Case {
        const char* name;
        std::function<void(Transform* root, Transform* mid, Transform* leaf, Transform* other)> change;
        Vector3 expected; // where the box's centre ends up
        float size;       // its edge then
    };
    // The leaf starts at (0, 1, 0) + (0, 1, 2) = (0, 2, 2). A quarter turn of the root carries z =
    // 2 over to x = 2. Doubling the middle stretches the leaf's offset to (0, 2, 4), which gives
    // (0, 3, 4) and edge 2. Under the other parent it is (-10, -2, 0) + (0, 1, 2) = (-10, -1, 2).
    const Case cases[] = {
        {"the root moves",
         [](Transform* r, Transform*, Transform*, Transform*) { r->Translate(Vector3(5, 0, 0)); },
         Vector3(5, 2, 2), 1.0f},
        {"the root turns",
         [](Transform* r, Transform*, Transform*, Transform*) { r->Rotate(Vector3(0, 90, 0)); },
         Vector3(2, 2, 0), 1.0f},
        {"the middle scales",
         [](Transform*, Transform* m, Transform*, Transform*) { m->SetLocalScale(Vector3::one * 2.0f); },
         Vector3(0, 3, 4), 2.0f},
        {"the leaf moves under another parent",
         [](Transform*, Transform*, Transform* l, Transform* o) { l->SetParent(o, false); },
         Vector3(-10, -1, 2), 1.0f},
        {"the middle moves to the root keeping its pose",
         [](Transform*, Transform* m, Transform*, Transform*) { m->SetParent(nullptr, true); },
         Vector3(0, 2, 2), 1.0f},
        {"siblings reorder", [](Transform*, Transform* m, Transform*, Transform*) { m->SetAsFirstSibling(); },
         Vector3(0, 2, 2), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts in a fresh world, so boxes moved by an earlier case cannot get in the
        // way of the rays.
        Restart(options);
        Transform* root = GameObject::Create("root")->transform();
        Transform* other = GameObject::Create("other")->transform();
        other->SetPosition(Vector3(-10.0f, -2.0f, 0.0f));
        Transform* mid = GameObject::Create("mid")->transform();
        mid->SetParent(root, false);
        mid->SetLocalPosition(Vector3(0.0f, 1.0f, 0.0f));
        GameObject::Create("mid's sibling")->transform()->SetParent(root, false);
        Transform* leaf = Box("leaf", Vector3::zero, Vector3::one)->transform();
        leaf->SetParent(mid, false);
        leaf->SetLocalPosition(Vector3(0.0f, 1.0f, 2.0f));
        // These frames let the collider settle as placed before the change, so the test covers an
        // update and not a first placement.
        player->RunFrames(3);
        ASSERT_EQ(Below(Vector3(0.0f, 10.0f, 2.0f)), leaf->GetComponent<BoxCollider>());

        c.change(root, mid, leaf, other);
        player->RunFrames(2);
        const Bounds bounds = leaf->GetComponent<BoxCollider>()->bounds();
        ExpectNear(bounds.center, c.expected);
        EXPECT_NEAR(bounds.size().x, c.size, 1e-3f);
        // The bounds alone are not enough: the ray shows that queries find the box at its new
        // place too.
        EXPECT_EQ(Below(c.expected + Vector3(0.0f, 10.0f, 0.0f)), leaf->GetComponent<BoxCollider>());
    }
}

// Whether a sphere meets a box collider, from the geometry: the distance from the centre to the box in the
// box's frame. Returns 1 inside, -1 outside, 0 within `band` of the surface (either answer holds there).
int SphereMeetsBox(const Vector3& centre, float radius, const BoxCollider& box, float band) {
    const Transform* t = box.transform();
    // Only the rotation and position are undone, not the scale, so distances here stay in world
    // units and can be compared with the radius.
    const Vector3 local = Quaternion::Inverse(t->rotation()) * (centre - t->position());
    // Scale goes into the half extents instead. The box is taken to be centred on its transform.
    const Vector3 half = Vector3::Scale(box.size(), t->lossyScale()) * 0.5f;
    // How far the centre lies beyond the faces on each axis, zero where it is between them. With
    // half extents of 0.5, a centre at (1.5, 0, 0) gives (1, 0, 0) and a distance of 1.
    const Vector3 outside(std::max(std::fabs(local.x) - half.x, 0.0f),
                          std::max(std::fabs(local.y) - half.y, 0.0f),
                          std::max(std::fabs(local.z) - half.z, 0.0f));
    const float d = outside.magnitude();
    // At distance 1 and band 0.05, radius 1.2 gives 1, radius 0.8 gives -1 and radius 1.02 gives
    // 0.
    return d < radius - band ? 1 : d > radius + band ? -1 : 0;
}

TEST_F(PhysicsWorldTest, OverlapsFindTheBoxesASphereMeetsOnBodiesToo) {
    // A fixed seed makes the number sequence the same on each run, so a failure can be repeated.
    unsigned seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. Dividing by 2^24 gives a
        // value from 0 up to but not including 1.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<BoxCollider*> boxes;
    for (int i = 0; i < 120; ++i) {
        GameObject* go = Box(
            "box" + std::to_string(i), Vector3(next() * 40.0f - 20.0f, next() * 6.0f, next() * 40.0f - 20.0f),
            Vector3(0.5f + next() * 2.0f, 0.5f + next() * 2.0f, 0.5f + next() * 2.0f), i % 3 ? 0.0f : 1.0f);
        go->transform()->SetRotation(Quaternion::Euler(0.0f, next() * 360.0f, next() * 30.0f));
        boxes.push_back(go->GetComponent<BoxCollider>());
        // Multiples of 6 are also multiples of 3, so a part always lands on a box that was given
        // mass. That makes 20 parts and 140 boxes in all.
        if (i % 6 == 0) { // a second box on the body, off its centre and turned
            GameObject* part = Box("part" + std::to_string(i), Vector3::zero, Vector3(0.8f, 1.2f, 0.6f));
            part->transform()->SetParent(go->transform(), false);
            part->transform()->SetLocalPosition(Vector3(1.5f, 0.0f, 0.5f));
            part->transform()->SetLocalRotation(Quaternion::Euler(20.0f, 40.0f, 0.0f));
            boxes.push_back(part->GetComponent<BoxCollider>());
        }
        // Kinematic bodies do not fall during the frames below, so they stay at the random poses
        // chosen here.
        if (auto* rb = go->GetComponent<Rigidbody>()) rb->SetIsKinematic(true);
    }
    player->RunFrames(2);
    // Room for more than the 140 boxes, so a full buffer can never cut a result short.
    std::array<Collider*, 200> buffer{};
    int met = 0, metOnBodies = 0;
    for (int i = 0; i < 300; ++i) {
        const Vector3 at(next() * 44.0f - 22.0f, next() * 8.0f - 1.0f, next() * 44.0f - 22.0f);
        const float radius = 0.5f + next() * 3.0f;
        SCOPED_TRACE(at.ToString() + " radius " + std::to_string(radius));
        const int count = Physics::OverlapSphereNonAlloc(at, radius, buffer);
        // Entries from count onwards are left over from earlier spheres and must not be read.
        const std::set<Collider*> found(buffer.begin(), buffer.begin() + count);
        for (BoxCollider* box : boxes) {
            const int meets = SphereMeetsBox(at, radius, *box, 0.05f);
            // Too close to the surface for the geometry to settle, so either answer from the query
            // is accepted.
            if (meets == 0) continue;
            SCOPED_TRACE(box->gameObject()->name());
            EXPECT_EQ(found.count(box), meets > 0 ? 1u : 0u);
            met += meets > 0;
            metOnBodies += meets > 0 && box->attachedRigidbody();
        }
    }
    // Random spheres could miss everything and still agree with the query, so a minimum of real
    // hits is required, on bodies as well.
    EXPECT_GT(met, 100);
    EXPECT_GT(metOnBodies, 30);
}

// Counts the contacts that begin on its object.
struct EnterCounter : Component {
    // Runs on without a reset, so a test compares it with an earlier reading.
    int enters = 0;
    void OnCollisionEnter(const Collision&) override { ++enters; }
};

TEST_F(PhysicsWorldTest, AStaticColliderMovedIntoASleepingBodyWakesAndPushesIt) {
    Ground();
    GameObject* crate = Box("crate", Vector3(0.0f, 0.5f, 0.0f), Vector3::one, 1.0f);
    auto* counter = crate->AddComponent<EnterCounter>();
    // No mass is given, so the wall is static. Its near face at x = 4.5 is well clear of the
    // crate, which ends at 0.5.
    GameObject* wall = Box("wall", Vector3(5.0f, 0.5f, 0.0f), Vector3(1.0f, 1.0f, 4.0f));
    Seconds(4.0f);
    ASSERT_TRUE(crate->GetComponent<Rigidbody>()->IsSleeping());
    // The crate may already have counted its contact with the ground, so later contacts are
    // measured from here.
    const int before = counter->enters;
    // The wall's near face comes to 0.8 - 0.5 = 0.3, which is 0.2 inside the crate. A sleeping
    // body is not simulated, so the crate can be pushed out only if the move wakes it.
    wall->transform()->SetPosition(Vector3(0.8f, 0.5f, 0.0f)); // into the crate's side
    Seconds(0.5f);
    EXPECT_FALSE(crate->GetComponent<Rigidbody>()->IsSleeping());
    EXPECT_GT(counter->enters, before);
    // Leaving the wall completely would take the crate to x = -0.2. A quarter of that is enough to
    // show the direction of the push.
    EXPECT_LT(crate->transform()->position().x, -0.05f) << "pushed out of the wall";
}

} // namespace
