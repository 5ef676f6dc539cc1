/*
 * Builds small scenes on a fresh player, advances them by whole frames and checks the physics
 * results: shapes under rays, falling and sleeping bodies, sweeps and overlaps, contact and
 * trigger hooks, layers, and rejected input. Scenes come from Box and Ground or from hand-built
 * parents and children, and Seconds or RunFrames drives the fixed steps. Recorder components turn
 * hook calls into text lines which the tests compare once stepping is done. Loops over cases call
 * Restart where a case needs its own scene. Gravity, layer pairs and the trigger setting are
 * process-wide, so tests may change them freely because TearDown puts them back.
 */
#include "PhysicsFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace {

class PhysicsTest : public PhysicsFixture {};

// Records contact and trigger hooks as "Enter:other" lines, one per call.
struct Recorder : Component {
    // Kept in call order, repeats included, so tests can compare the order through Runs and the
    // number of calls through the size.
    std::vector<std::string> events;
    std::vector<Collision> collisions; // the records of enter calls (contacts copied below)
    // Replaced at each enter, unlike collisions, which grows; after several enters this holds the
    // contacts of the last one.
    std::vector<ContactPoint> enterContacts;
    bool destroyOnEnter = false;

    // Builds the text at the moment of the call, so the line stays readable after the other object
    // is destroyed. The other collider must not be null, since its name is read here.
    void Note(const char* what, Collider* other) {
        events.push_back(std::string(what) + ":" + other->name());
    }
    void OnCollisionEnter(const Collision& c) override {
        Note("CollisionEnter", c.collider());
        collisions.push_back(c);
        enterContacts.assign(c.contacts().begin(), c.contacts().end());
        // Comes last because it destroys the object this recorder sits on; the event and the
        // copies have to be stored before that, and no member is touched afterwards.
        if (destroyOnEnter) Object::DestroyImmediate(gameObject());
    }
    void OnCollisionStay(const Collision& c) override { Note("CollisionStay", c.collider()); }
    void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c.collider()); }
    void OnTriggerEnter(Collider* other) override {
        Note("TriggerEnter", other);
        if (destroyOnEnter) Object::DestroyImmediate(gameObject());
    }
    void OnTriggerStay(Collider* other) override { Note("TriggerStay", other); }
    void OnTriggerExit(Collider* other) override { Note("TriggerExit", other); }

    // The events with runs of the same event collapsed to one.
    std::vector<std::string> Runs() const {
        // Compares each event with the last line kept, so only neighbours collapse: Enter, Stay,
        // Stay, Exit gives three lines, while Stay of a, Stay of b, Stay of a keeps its three. Two
        // contacts that alternate are therefore not folded into one.
        std::vector<std::string> out;
        for (const std::string& e : events)
            if (out.empty() || out.back() != e) out.push_back(e);
        return out;
    }
};

using Lines = std::vector<std::string>;

// Rotates the same vector once with the engine's quaternion and once with Bullet's after
// conversion. Agreement means ToBt and FromBt need no axis swap or sign change. Single-axis turns
// are joined by a mixed one, so an error in one axis or in the order of the Euler angles is not
// hidden.
TEST_F(PhysicsTest, RotationsConvertToBulletUnchanged) {
    const Quaternion rotations[] = {Quaternion::Euler(0, 90, 0), Quaternion::Euler(30, 0, 0),
                                    Quaternion::Euler(0, 0, 45), Quaternion::Euler(10, 20, 30)};
    // Three different non-zero components, so a swapped or negated axis changes the result.
    const Vector3 v(0.3f, -1.0f, 2.0f);
    for (const Quaternion& q : rotations) {
        SCOPED_TRACE(q.ToString());
        const Vector3 ours = q * v;
        const Vector3 theirs = FromBt(quatRotate(ToBt(q), ToBt(v)));
        EXPECT_NEAR(ours.x, theirs.x, 1e-5f);
        EXPECT_NEAR(ours.y, theirs.y, 1e-5f);
        EXPECT_NEAR(ours.z, theirs.z, 1e-5f);
        // Checks the multiplication order as well: the right-hand rotation is applied first on
        // both sides, and a reversed product would turn the vector elsewhere.
        const Vector3 composed = (q * Quaternion::Euler(5, 6, 7)) * v;
        const Vector3 bullet = FromBt(quatRotate(ToBt(q) * ToBt(Quaternion::Euler(5, 6, 7)), ToBt(v)));
        EXPECT_NEAR(composed.x, bullet.x, 1e-5f);
        EXPECT_NEAR(composed.z, bullet.z, 1e-5f);
    }
}

TEST_F(PhysicsTest, EachShapeIsHitWhereItsSurfaceIs) {
    struct Case {
        const char* name;
        float expectedY; // where a ray straight down at x = 0.2, z = 0.3 meets the shape
    };
    // The box is centred at y = 1 with half height 0.5, so its top is 1.5; scaled by 2 in y the
    // half height is 1 and the top 2.0. The mesh gives 0.5 * 0.2 + 0.15 = 0.25. The zeros for
    // sphere, capsule and terrain are placeholders, replaced in their branches below.
    const Case cases[] = {{"box", 1.5f},   {"sphere", 0.0f},  {"capsule", 0.0f},
                          {"mesh", 0.25f}, {"terrain", 0.0f}, {"scaled box", 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case from a new scene; a shape left from the previous case would stand under
        // the same ray.
        Restart(options);
        auto* go = GameObject::Create(c.name);
        go->transform()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
        const std::string name = c.name;
        float expected = c.expectedY;
        if (name == "box") {
            go->AddComponent<BoxCollider>(); // 1 m cube around y = 1
        } else if (name == "scaled box") {
            // The scale is set before the collider is added further down, so the shape is created
            // on an object that is already scaled.
            go->transform()->SetLocalScale(Vector3(1.0f, 2.0f, 1.0f));
        } else if (name == "sphere") {
            auto* s = go->AddComponent<SphereCollider>();
            s->SetRadius(0.8f);
            s->SetCenter(Vector3(0.0f, -1.0f, 0.0f)); // ball around the origin
            // Height of a sphere of radius 0.8 above x = 0.2, z = 0.3: the root of 0.8² - 0.2² -
            // 0.3² = 0.51, about 0.714.
            expected = std::sqrt(0.64f - 0.04f - 0.09f);
        } else if (name == "capsule") {
            auto* s = go->AddComponent<CapsuleCollider>();
            s->SetDirection(0); // along x: the top is the cylinder's, radius above the axis
            s->SetRadius(0.5f);
            s->SetHeight(3.0f);
            // Height 3 less a radius at both ends leaves a cylinder from x = -1 to 1, so x = 0.2
            // is on the straight part and only z counts: 1 + sqrt(0.25 - 0.09) = 1.4.
            expected = 1.0f + std::sqrt(0.25f - 0.09f);
        } else if (name == "mesh") {
            // A quad sloping up towards +x: y = 0.5 * x + 0.15 (world, after the object's y = 1).
            go->transform()->SetPosition(Vector3::zero);
            go->AddComponent<MeshCollider>()->SetMesh(
                {{-2, -0.85f, -2}, {2, 1.15f, -2}, {2, 1.15f, 2}, {-2, -0.85f, 2}}, {0, 1, 2, 0, 2, 3});
        } else if (name == "terrain") {
            // 3 x 3 samples over 4 m from (-2, 0, -2), heights rising along x.
            go->transform()->SetPosition(Vector3(-2.0f, 0.0f, -2.0f));
            auto* t = go->AddComponent<TerrainCollider>();
            // The samples are fractions of the size's y, here 2. World (0.2, 0.3) is local (2.2,
            // 2.3), and 2.2 / 4 of the way along x gives 0.55 * 2 = 1.1.
            t->SetHeights(3, 3, {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1}, Vector3(4.0f, 2.0f, 4.0f));
            expected = t->SampleHeight(2.2f, 2.3f);
            EXPECT_NEAR(expected, 1.1f, 1e-5f);
        }
        if (name == "scaled box") go->AddComponent<BoxCollider>();
        RaycastHit hit;
        // No step runs between building the shape and this ray, so a query has to see colliders
        // that were just added.
        ASSERT_TRUE(Physics::Raycast(Vector3(0.2f, 10.0f, 0.3f), Vector3::down, hit));
        EXPECT_NEAR(hit.point().y, expected, 0.02f);
        EXPECT_NEAR(hit.distance(), 10.0f - expected, 0.02f);
        EXPECT_EQ(hit.collider()->gameObject(), go);
        // The normal must face the ray's origin. The flattest requirement is met by the capsule,
        // whose normal has y = 0.4 / 0.5 = 0.8; the slopes of 0.5 give about 0.89. A mesh or
        // terrain hit reported from its underside would fail here.
        EXPECT_GT(hit.normal().y, 0.5f);
    }
}

TEST_F(PhysicsTest, BoxFallsRestsSleepsAndWakesForAForce) {
    Ground();
    auto* box = Box("box", Vector3(0.0f, 5.0f, 0.0f), Vector3::one, 2.0f);
    auto* body = box->GetComponent<Rigidbody>();
    // Half a second of free fall covers about 1.2 m, from 5 to roughly 3.8, and reaches about -4.9
    // m/s; the bounds leave room for the step-by-step integration.
    Seconds(0.5f);
    EXPECT_LT(box->transform()->position().y, 4.0f) << "falls under gravity";
    EXPECT_LT(body->velocity().y, -2.0f);
    Seconds(4.0f);
    // The ground's top is at y = 0, so a 1 m cube rests with its centre at 0.5.
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(box->transform()->position().x, 0.0f, 0.01f);
    EXPECT_LT(body->velocity().magnitude(), 0.01f);
    EXPECT_TRUE(body->IsSleeping());

    body->AddForce(Vector3(40.0f, 0.0f, 0.0f), ForceMode::Acceleration);
    // Checked before another step runs, so AddForce itself has to wake the body. A force stored on
    // a body that stays asleep would not move it.
    EXPECT_FALSE(body->IsSleeping());
    Seconds(0.2f);
    EXPECT_GT(box->transform()->position().x, 0.001f) << "a sleeping body given a force moves";

    Seconds(4.0f);
    // The body must be asleep again here, otherwise the fall below would say nothing about waking
    // when the support is removed.
    ASSERT_TRUE(body->IsSleeping());
    GameObject::Find("ground")->GetComponent<BoxCollider>()->SetEnabled(false);
    Seconds(0.5f);
    EXPECT_LT(box->transform()->position().y, 0.0f) << "the ground going wakes what slept on it";
}

TEST_F(PhysicsTest, MovingATransformTeleportsItsBody) {
    Ground();
    auto* box = Box("box", Vector3(0.0f, 0.5f, 0.0f), Vector3::one, 1.0f);
    Seconds(0.2f);
    box->transform()->SetPosition(Vector3(10.0f, 3.0f, 0.0f));
    // Passes the moved transform on to the physics side without running a step, so the position
    // read from the body below is already the new one.
    Physics::SyncTransforms();
    EXPECT_TRUE(Physics::Raycast(Vector3(10.0f, 10.0f, 0.0f), Vector3::down, 20.0f, Physics::AllLayers));
    EXPECT_NEAR(box->GetComponent<Rigidbody>()->position().x, 10.0f, 1e-5f);
    // Falling 2.5 m takes about 0.7 s, which leaves time to settle. Ending at x = 10 shows that
    // the simulation went on from the new place and did not write the old pose back.
    Seconds(2.0f);
    EXPECT_NEAR(box->transform()->position().x, 10.0f, 0.01f);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.03f);
}

// The same scene and pushes, run twice from scratch, end at the same bits.
TEST_F(PhysicsTest, SameSceneRunsTheSameBitForBit) {
    // Each box is shifted 0.3 in x and 0.1 in z from the one below, with gaps of 0.1 and masses
    // from 1 to 6, so the stack collides and topples. That makes the result sensitive to the order
    // in which contacts are solved.
    auto run = [this] {
        Restart(options);
        Ground();
        std::vector<GameObject*> boxes;
        for (int i = 0; i < 6; ++i)
            boxes.push_back(Box("b" + std::to_string(i),
                                Vector3(0.3f * static_cast<float>(i), 1.0f + 1.1f * i, 0.1f * i),
                                Vector3::one, 1.0f + static_cast<float>(i)));
        boxes[0]->GetComponent<Rigidbody>()->AddForce(Vector3(3.0f, 0.0f, 1.0f), ForceMode::VelocityChange);
        Seconds(3.0f);
        return Poses(boxes);
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compares the bytes, not the values, so 0 and -0 count as different. Six boxes with seven
    // floats each make 42 floats, all of which must match.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // Index 0 is the x of the first box, which started at 0. Without this check two runs in which
    // nothing moved would pass as well.
    EXPECT_GT(std::fabs(first[0]), 0.1f) << "the pushed box moved";
}

TEST_F(PhysicsTest, AllHitsComeNearestFirstUpToTheBuffer) {
    // 25 thin plates along +z, made in a shuffled order so creation order is not distance order.
    const int order[25] = {12, 3,  24, 0,  7, 19, 5,  22, 1,  14, 9,  17, 2,
                           20, 11, 6,  23, 4, 15, 10, 8,  18, 13, 21, 16};
    for (int i : order)
        Box("p" + std::to_string(i), Vector3(0.0f, 0.0f, 2.0f + static_cast<float>(i)),
            Vector3(1.0f, 1.0f, 0.2f));
    struct Case {
        int buffer;
        int expected;
    };
    // Covers a buffer smaller than the 25 plates, a very small one, and one with room to spare,
    // where the count is the number of hits and not the buffer's size.
    for (const Case c : {Case{20, 20}, Case{5, 5}, Case{30, 25}}) {
        SCOPED_TRACE(c.buffer);
        std::vector<RaycastHit> hits(static_cast<std::size_t>(c.buffer));
        const int count = Physics::RaycastNonAlloc(Ray(Vector3::zero, Vector3::forward), hits);
        ASSERT_EQ(count, c.expected);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // Plate i is the i-th nearest, so a short buffer must hold the nearest hits, not the
            // first ones found. Its near face is at 2 + i - 0.1 = 1.9 + i, and the normal points
            // back at the ray.
            EXPECT_EQ(hits[static_cast<std::size_t>(i)].collider()->name(), "p" + std::to_string(i));
            EXPECT_NEAR(hits[static_cast<std::size_t>(i)].distance(), 1.9f + static_cast<float>(i), 1e-3f);
            EXPECT_NEAR(hits[static_cast<std::size_t>(i)].normal().z, -1.0f, 1e-4f);
        }
    }
    std::vector<RaycastHit> capped(20);
    // Plate 8 has its face at 9.9 and plate 9 at 10.9, so plates 0 to 8 make nine hits. The buffer
    // of 20 is not what limits the count.
    EXPECT_EQ(Physics::RaycastNonAlloc(Ray(Vector3::zero, Vector3::forward), capped, 10.0f), 9)
        << "only plates within the distance";
    EXPECT_EQ(Physics::RaycastAll(Ray(Vector3::zero, Vector3::forward)).size(), 25u);
    EXPECT_EQ(Physics::RaycastAll(Ray(Vector3::zero, Vector3::back)).size(), 0u);
}

TEST_F(PhysicsTest, HitOwnerIsTheBodyElseTheCollidersObject) {
    // The body is on the parent and the collider on the child, which separates the three answers
    // of a hit: the collider names the turret, while rigidbody and transform name the tank.
    auto* tank = GameObject::Create("tank");
    tank->transform()->SetPosition(Vector3(0.0f, 0.0f, 5.0f));
    auto* body = tank->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    auto* turret = GameObject::Create("turret");
    turret->transform()->SetParent(tank->transform(), false);
    turret->transform()->SetLocalPosition(Vector3(0.0f, 2.0f, 0.0f));
    turret->AddComponent<BoxCollider>();
    auto* wall = Box("wall", Vector3(0.0f, 2.0f, 20.0f), Vector3(4.0f, 4.0f, 1.0f));

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(0.0f, 2.0f, 0.0f), Vector3::forward, hit));
    EXPECT_EQ(hit.collider()->gameObject(), turret);
    EXPECT_EQ(hit.rigidbody(), body);
    EXPECT_EQ(hit.transform(), tank->transform());
    // The turret's world centre is (0, 2, 5) and its default box is 1 m wide, so the face is 4.5
    // from the start.
    EXPECT_NEAR(hit.distance(), 4.5f, 1e-3f);

    // Starts at z = 10, already beyond the tank, so the wall is what lies ahead. It has no body,
    // and the hit's transform falls back to the collider's own object.
    ASSERT_TRUE(Physics::Raycast(Vector3(0.0f, 3.0f, 10.0f), Vector3::forward, hit));
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_EQ(hit.transform(), wall->transform());

    Object::DestroyImmediate(turret);
    // The range of 15 ends before the wall's face at 19.5, so a hit here could come only from the
    // destroyed turret. No step runs in between; the removal has to reach queries at once.
    EXPECT_FALSE(Physics::Raycast(Vector3(0.0f, 2.0f, 0.0f), Vector3::forward, 15.0f));
    // The record from the earlier ray still names the wall, although an unrelated object has been
    // destroyed since.
    EXPECT_EQ(hit.collider(), wall->GetComponent<BoxCollider>());
}

TEST_F(PhysicsTest, QueriesFollowTheTriggerRuleAndTheLayerMask) {
    auto* trigger = Box("trigger", Vector3(0.0f, 0.0f, 5.0f), Vector3::one, 0.0f, true);
    auto* solid = Box("solid", Vector3(0.0f, 0.0f, 10.0f), Vector3::one);
    solid->SetLayer(8);
    trigger->SetLayer(9);
    struct Case {
        const char* name;
        QueryTriggerInteraction rule;
        bool global;
        int mask;
        const char* expected; // nullptr: no hit
    };
    // The first two rows set the global switch against the explicit rule, which must win. The next
    // two leave the choice to the switch. The last two use AllLayers' place for a mask: bit 8
    // alone leaves the solid, and the inverse of bits 8 and 9 leaves nothing.
    const Case cases[] = {
        {"collide", QueryTriggerInteraction::Collide, false, Physics::AllLayers, "trigger"},
        {"ignore", QueryTriggerInteraction::Ignore, true, Physics::AllLayers, "solid"},
        {"global on", QueryTriggerInteraction::UseGlobal, true, Physics::AllLayers, "trigger"},
        {"global off", QueryTriggerInteraction::UseGlobal, false, Physics::AllLayers, "solid"},
        {"mask without the trigger's layer", QueryTriggerInteraction::Collide, true, 1 << 8, "solid"},
        {"mask with neither", QueryTriggerInteraction::Collide, true, ~((1 << 8) | (1 << 9)), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Physics::SetQueriesHitTriggers(c.global);
        RaycastHit hit;
        const bool any = Physics::Raycast(Vector3::zero, Vector3::forward, hit, 100.0f, c.mask, c.rule);
        ASSERT_EQ(any, c.expected != nullptr);
        if (any) {
            EXPECT_EQ(hit.collider()->name(), c.expected);
        }
        std::array<RaycastHit, 4> all;
        const int count =
            Physics::RaycastNonAlloc(Vector3::zero, Vector3::forward, all, 100.0f, c.mask, c.rule);
        // When the trigger is the nearest hit, the solid behind it counts too, which makes 2. The
        // array of four has room for both, so the count is not cut off.
        EXPECT_EQ(count, c.expected == nullptr ? 0 : std::string(c.expected) == "trigger" ? 2 : 1);
        EXPECT_EQ(Physics::Linecast(Vector3::zero, Vector3(0.0f, 0.0f, 20.0f), c.mask, c.rule), any);
        // A sphere of radius 0.2 at the trigger's centre is far from the solid, so the answer
        // depends on whether the trigger may be seen.
        EXPECT_EQ(Physics::CheckSphere(Vector3(0.0f, 0.0f, 5.0f), 0.2f, c.mask, c.rule),
                  c.expected != nullptr && std::string(c.expected) == "trigger");
    }
    // The solid's near face is at z = 9.5 and the segment ends at 9. The mask excludes the trigger
    // in between.
    EXPECT_FALSE(Physics::Linecast(Vector3::zero, Vector3(0.0f, 0.0f, 9.0f), 1 << 8))
        << "stops short of the solid";
}

TEST_F(PhysicsTest, SphereCastHitsWhatARayMisses) {
    Box("target", Vector3(0.8f, 0.0f, 10.0f), Vector3::one);
    Box("far", Vector3(-0.8f, 0.0f, 20.0f), Vector3::one);
    // The target spans x 0.3 to 1.3 and the far box -1.3 to -0.3, so a ray along x = 0 passes
    // between them with 0.3 to spare on both sides.
    EXPECT_FALSE(Physics::Raycast(Vector3::zero, Vector3::forward));
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast(Vector3::zero, 0.5f, Vector3::forward, hit));
    EXPECT_EQ(hit.collider()->name(), "target");
    // First touch at the box's near edge (x 0.3, z 9.5): the centre is 0.4 short of the face.
    EXPECT_NEAR(hit.distance(), 9.1f, 0.03f);
    // The point is where the surfaces touch, at the box's face, not the sphere's centre at 9.1.
    // The 0.4 between them is sqrt(0.5² - 0.3²).
    EXPECT_NEAR(hit.point().z, 9.5f, 0.03f);

    std::array<RaycastHit, 20> hits;
    ASSERT_EQ(Physics::SphereCastNonAlloc(Vector3::zero, 0.5f, Vector3::forward, hits), 2);
    EXPECT_EQ(hits[0].collider()->name(), "target");
    EXPECT_EQ(hits[1].collider()->name(), "far");
    // A radius of 0.2 does not bridge the gap of 0.3, so both boxes are missed.
    EXPECT_EQ(Physics::SphereCastNonAlloc(Vector3::zero, 0.2f, Vector3::forward, hits), 0);
    // A collider the sphere starts in is hit at distance 0, from the start, facing back along the sweep.
    ASSERT_EQ(Physics::SphereCastNonAlloc(Vector3(0.8f, 0.0f, 9.6f), 0.5f, Vector3::forward, hits), 1);
    // The start at z = 9.6 is inside the target, whose face is at 9.5. The sphere reaches down to
    // x = 0.3, so the far box on the other side is not swept.
    EXPECT_EQ(hits[0].collider()->name(), "target");
    EXPECT_EQ(hits[0].distance(), 0.0f);
    EXPECT_EQ(hits[0].point(), Vector3(0.8f, 0.0f, 9.6f));
    EXPECT_EQ(hits[0].normal(), Vector3::back);
    EXPECT_THROW(Physics::SphereCast(Vector3::zero, 0.0f, Vector3::forward, hit), std::invalid_argument);
}

TEST_F(PhysicsTest, OverlapsFindTheCollidersInTheVolume) {
    auto* a = Box("a", Vector3(0.0f, 0.0f, 0.0f), Vector3::one);
    Box("b", Vector3(3.0f, 0.0f, 0.0f), Vector3::one);
    auto* t = Box("t", Vector3(0.0f, 0.0f, 1.2f), Vector3::one, 0.0f, true);
    std::array<Collider*, 8> found{};
    // The solid a ends at z = 0.5 and the trigger t begins at 0.7. The sphere's centre at 0.6 is
    // 0.1 from both, while b begins at x = 2.5, out of reach.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc(Vector3(0.0f, 0.0f, 0.6f), 0.5f, found), 2);
    EXPECT_EQ(Physics::OverlapSphereNonAlloc(Vector3(0.0f, 0.0f, 0.6f), 0.5f, found, Physics::AllLayers,
                                             QueryTriggerInteraction::Ignore),
              1);
    EXPECT_EQ(found[0], a->GetComponent<BoxCollider>());
    // The second argument is half the box's size: 1.5 ± 2 spans x from -0.5 to 3.5 and takes in a
    // and b. With the half extents turned towards z in the next check, x covers 1.3 to 1.7 and
    // lies free between them.
    EXPECT_EQ(Physics::OverlapBox(Vector3(1.5f, 0.0f, 0.0f), Vector3(2.0f, 0.2f, 0.2f)).size(), 2u);
    EXPECT_FALSE(Physics::CheckBox(Vector3(1.5f, 0.0f, 0.0f), Vector3(0.2f, 0.2f, 1.2f)));
    // A quarter turn about y puts the 1.2 along x, so the box spans 0.3 to 2.7 and crosses the
    // faces at 0.5 and 2.5.
    EXPECT_EQ(
        Physics::OverlapBox(Vector3(1.5f, 0.0f, 0.0f), Vector3(0.2f, 0.2f, 1.2f), Quaternion::Euler(0, 90, 0))
            .size(),
        2u)
        << "turned across, the box reaches both neighbours";
    t->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0.0f, 0.0f, 0.6f), 0.5f).size(), 1u);
}

TEST_F(PhysicsTest, ContactsRunEnterStayExitWithTheRecord) {
    auto* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    // The collider sits on a child; the body's object hears its contacts too.
    auto* box = GameObject::Create("box");
    box->transform()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    auto* body = box->AddComponent<Rigidbody>();
    auto* bodyLog = box->AddComponent<Recorder>();
    auto* part = GameObject::Create("part");
    part->transform()->SetParent(box->transform(), false);
    part->AddComponent<BoxCollider>();
    auto* partLog = part->AddComponent<Recorder>();

    // The box falls 1.5 m in about 0.55 s, so the remaining time produces a run of stays after the
    // enter.
    Seconds(1.5f);
    ASSERT_FALSE(partLog->collisions.empty());
    EXPECT_EQ(partLog->Runs(), (Lines{"CollisionEnter:ground", "CollisionStay:ground"}));
    EXPECT_EQ(bodyLog->Runs(), (Lines{"CollisionEnter:ground", "CollisionStay:ground"}));
    // The ground hears the name of the child that carries the collider, not that of the object
    // with the body.
    EXPECT_EQ(groundLog->Runs(), (Lines{"CollisionEnter:part", "CollisionStay:part"}));
    // Once per pair and step: the body's log has one entry per step since contact began.
    EXPECT_EQ(partLog->events.size(), bodyLog->events.size());
    EXPECT_EQ(partLog->events.size(), groundLog->events.size());

    // A reference into the recorder's vector: it holds as long as no further enter is recorded,
    // because adding an element may move the others.
    const Collision& hit = bodyLog->collisions[0];
    EXPECT_EQ(hit.collider(), ground->GetComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidbody(), nullptr);
    EXPECT_EQ(hit.gameObject(), ground);
    // The velocity of the other side relative to the receiver. The box lands at about 5.4 m/s
    // downwards, so it sees the ground coming at +5.4 and the ground sees -5.4; hence the opposite
    // sign checked below.
    EXPECT_GT(hit.relativeVelocity().y, 3.0f) << "the ground comes up at the falling box";
    ASSERT_FALSE(bodyLog->enterContacts.empty());
    for (const ContactPoint& cp : bodyLog->enterContacts) {
        EXPECT_GT(cp.normal.y, 0.99f) << "normal points at the receiver";
        EXPECT_NEAR(cp.point.y, 0.0f, 0.05f);
        // The hook ran on the body's object, yet the contact names the child's collider as its own
        // side.
        EXPECT_EQ(cp.thisCollider.get(), part->GetComponent<BoxCollider>());
    }
    EXPECT_LT(groundLog->enterContacts.at(0).normal.y, -0.99f);
    EXPECT_LT(groundLog->collisions[0].relativeVelocity().y, -3.0f);
    EXPECT_EQ(groundLog->collisions[0].rigidbody(), body);
    EXPECT_EQ(groundLog->collisions[0].transform(), box->transform());

    body->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    // Five steps from y = 5 cover about 5 cm, so the box cannot land again and the exit stays the
    // last event.
    Seconds(0.1f);
    EXPECT_EQ(partLog->Runs().back(), "CollisionExit:ground");
    EXPECT_EQ(groundLog->Runs().back(), "CollisionExit:part");

    // A record kept past its hook owns its contacts, and its collider reads absent once destroyed.
    const Collision kept = bodyLog->collisions[0];
    // enterContacts was copied inside the hook, so it is an independent record to hold the copy
    // against after later steps have run.
    ASSERT_EQ(kept.contactCount(), static_cast<int>(bodyLog->enterContacts.size()));
    for (int i = 0; i < kept.contactCount(); ++i)
        EXPECT_EQ(kept.GetContact(i).point, bodyLog->enterContacts[static_cast<std::size_t>(i)].point);
    Object::DestroyImmediate(ground);
    EXPECT_EQ(kept.collider(), nullptr);
    EXPECT_EQ(kept.gameObject(), nullptr);
}

TEST_F(PhysicsTest, TriggersReportEnterStayExitEvenAsASheet) {
    struct Case {
        const char* name;
        Vector3 size;
        bool kinematic;
    };
    // With no thickness the mover, 0.5 m long, overlaps the sheet only from x = -0.25 to 0.25. At
    // 3 m/s, or 0.06 m a step, that is about eight steps, enough for stays between enter and exit.
    const Case cases[] = {{"block", Vector3(2.0f, 4.0f, 4.0f), false},
                          {"sheet of no thickness", Vector3(0.0f, 4.0f, 4.0f), false},
                          {"sheet, kinematic mover", Vector3(0.0f, 4.0f, 4.0f), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        auto* scanner = Box("scanner", Vector3::zero, c.size, 0.0f, true);
        auto* scannerLog = scanner->AddComponent<Recorder>();
        auto* mover = Box("mover", Vector3(-3.0f, 0.0f, 0.0f), Vector3(0.5f, 0.5f, 0.5f), 1.0f);
        auto* moverLog = mover->AddComponent<Recorder>();
        auto* body = mover->GetComponent<Rigidbody>();
        // Without gravity the mover keeps its height and passes through the middle of the volume.
        body->SetUseGravity(false);
        body->SetIsKinematic(c.kinematic);
        // 3 m/s across x, through the volume and out again.
        for (int step = 0; step < 130; ++step) {
            // A kinematic body needs a new target in each frame, while a free one keeps the
            // velocity given once. Both end beyond x = 2: the free mover travels about 6.5 m in
            // 130 frames.
            if (c.kinematic)
                body->MovePosition(Vector3(-3.0f + 0.06f * static_cast<float>(step + 1), 0.0f, 0.0f));
            else if (step == 0)
                body->SetVelocity(Vector3(3.0f, 0.0f, 0.0f));
            player->RunFrames(1);
        }
        EXPECT_GT(mover->transform()->position().x, 2.0f);
        EXPECT_EQ(scannerLog->Runs(),
                  (Lines{"TriggerEnter:mover", "TriggerStay:mover", "TriggerExit:mover"}));
        // Both objects hear the trigger, although only the mover has a body.
        EXPECT_EQ(moverLog->Runs(),
                  (Lines{"TriggerEnter:scanner", "TriggerStay:scanner", "TriggerExit:scanner"}));
        if (!c.kinematic) {
            EXPECT_NEAR(body->velocity().x, 3.0f, 0.01f) << "a trigger does not push";
        }
    }
}

// The aiming scanner's case: each collider of a body counts on its own, and the matrix decides whether the
// sheet hears the body at all.
TEST_F(PhysicsTest, EachColliderOfABodyEntersATriggerOnItsOwn) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "layers ignored" : "layers meet");
        Restart(options);
        // Set in both directions, not only when ignored, because the matrix is process-wide. It
        // comes after Restart so that this value holds for the scene built below.
        Physics::IgnoreLayerCollision(8, 9, ignored);
        auto* sheet = Box("scanner", Vector3::zero, Vector3(0.0f, 50.0f, 20.0f), 0.0f, true);
        sheet->SetLayer(8);
        auto* sheetLog = sheet->AddComponent<Recorder>();
        auto* tank = GameObject::Create("tank");
        tank->SetLayer(9);
        tank->transform()->SetPosition(Vector3(-4.0f, 0.0f, 0.0f));
        auto* body = tank->AddComponent<Rigidbody>();
        body->SetIsKinematic(true);
        auto* tankLog = tank->AddComponent<Recorder>();
        for (const char* part : {"hull", "turret"}) {
            auto* go = GameObject::Create(part);
            go->SetLayer(9);
            go->transform()->SetParent(tank->transform(), false);
            go->transform()->SetLocalPosition(Vector3(0.0f, std::string(part) == "hull" ? 0.0f : 1.5f, 0.0f));
            go->AddComponent<BoxCollider>();
        }
        // From -4 in moves of 0.05 to +2. The parts reach 0.5 to either side of the body, so they
        // are clear of the sheet from x = 0.5 on and the exits fall inside the loop.
        for (int step = 1; step <= 120; ++step) {
            body->MovePosition(Vector3(-4.0f + 0.05f * static_cast<float>(step), 0.0f, 0.0f));
            player->RunFrames(1);
        }
        const auto count = [](const Recorder* r, const std::string& e) {
            return std::count(r->events.begin(), r->events.end(), e);
        };
        for (const char* part : {"hull", "turret"}) {
            SCOPED_TRACE(part);
            EXPECT_EQ(count(sheetLog, std::string("TriggerEnter:") + part), ignored ? 0 : 1);
            EXPECT_EQ(count(sheetLog, std::string("TriggerExit:") + part), ignored ? 0 : 1);
        }
        // The hull and the turret each bring their own enter, and the body's object receives both,
        // so two is the right count and not a duplicate.
        EXPECT_EQ(count(tankLog, "TriggerEnter:scanner"), ignored ? 0 : 2)
            << "the body hears both of its colliders";
        EXPECT_EQ(count(tankLog, "TriggerExit:scanner"), ignored ? 0 : 2);
    }
}

TEST_F(PhysicsTest, CollisionMatrixDecidesWhoTouches) {
    struct Case {
        const char* name;
        bool ignoreBoxGround;
        bool ignoreOther;
        bool rests;
    };
    // The third row ignores a layer that no object in the scene is on; the box must still rest,
    // which shows that a pair is switched off alone and not the whole layer 10.
    const Case cases[] = {{"default", false, false, true},
                          {"box and ground ignored", true, false, false},
                          {"other layers ignored", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        // Clears what the previous case set, since the matrix is process-wide. Starting b at a is
        // enough because a pair counts the same in either order, which the reading of (11, 10)
        // after setting (10, 11) confirms.
        for (int a = 0; a < 32; ++a)
            for (int b = a; b < 32; ++b)
                Physics::IgnoreLayerCollision(a, b, false);
        Physics::IgnoreLayerCollision(10, 11, c.ignoreBoxGround);
        Physics::IgnoreLayerCollision(10, 12, c.ignoreOther);
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(11, 10), c.ignoreBoxGround);
        auto* ground = Ground();
        ground->SetLayer(11);
        auto* box = Box("box", Vector3(0.0f, 2.0f, 0.0f), Vector3::one, 1.0f);
        box->SetLayer(10);
        auto* log = box->AddComponent<Recorder>();
        Seconds(1.5f);
        // A box that is held rests at 0.5. One that passes through has fallen about 11 m after 1.5
        // s and is near -9, so 0.4 separates them clearly.
        EXPECT_EQ(box->transform()->position().y > 0.4f, c.rests);
        EXPECT_EQ(log->events.empty(), !c.rests);
        // Queries ignore the matrix: only their own mask counts.
        EXPECT_TRUE(Physics::Raycast(Vector3(5.0f, 5.0f, 0.0f), Vector3::down, 10.0f, 1 << 11));
    }
    // Layers run from 0 to 31; 32 and -1 are the first values outside, and setting and reading
    // both refuse them.
    EXPECT_THROW(Physics::IgnoreLayerCollision(32, 0), std::out_of_range);
    EXPECT_THROW(Physics::GetIgnoreLayerCollision(0, -1), std::out_of_range);
}

// Inside one body each collider meets others by its own layer.
TEST_F(PhysicsTest, CollidersOfOneBodyMeetByTheirOwnLayers) {
    Physics::IgnoreLayerCollision(11, 12);
    auto* ground = Ground();
    ground->SetLayer(12);
    auto* groundLog = ground->AddComponent<Recorder>();
    auto* raft = GameObject::Create("raft");
    raft->transform()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    // With rotation stopped the raft stays level. It is held up only from x = -1.1 to -0.1, beside
    // its middle, and would otherwise tip over and bring the ghost down.
    raft->AddComponent<Rigidbody>()->SetMaxAngularVelocity(0.0f);
    for (int i = 0; i < 2; ++i) {
        auto* part = GameObject::Create(i == 0 ? "solid" : "ghost");
        // The solid gets layer 10, which meets the ground's 12; the ghost gets 11, which was set
        // to ignore it.
        part->SetLayer(10 + i);
        part->transform()->SetParent(raft->transform(), false);
        part->transform()->SetLocalPosition(Vector3(i == 0 ? -0.6f : 0.6f, 0.0f, 0.0f));
        part->AddComponent<BoxCollider>();
    }
    Seconds(1.5f);
    EXPECT_NE(std::find(groundLog->events.begin(), groundLog->events.end(), "CollisionEnter:solid"),
              groundLog->events.end());
    EXPECT_EQ(std::find(groundLog->events.begin(), groundLog->events.end(), "CollisionEnter:ghost"),
              groundLog->events.end());
    EXPECT_NEAR(raft->transform()->position().y, 0.5f, 0.05f) << "held up by the solid part";
    // Moving the ghost to a layer that meets the ground brings its contact in.
    GameObject::Find("ghost")->SetLayer(10);
    // The ghost's underside is already level with the ground's top, so the contact must come from
    // the layer change alone, without a fall.
    Seconds(0.2f);
    EXPECT_NE(std::find(groundLog->events.begin(), groundLog->events.end(), "CollisionEnter:ghost"),
              groundLog->events.end());
}

TEST_F(PhysicsTest, ChangingTheMatrixOrALayerLaterTakesEffect) {
    auto* ground = Ground();
    auto* box = Box("box", Vector3(0.0f, 0.5f, 0.0f), Vector3::one, 1.0f);
    Seconds(0.5f);
    // The box is already resting on the ground, so the change has to end an existing contact, not
    // just prevent new ones. The ground is still on layer 0.
    box->SetLayer(3);
    Physics::IgnoreLayerCollision(3, 0);
    Seconds(1.0f);
    EXPECT_LT(box->transform()->position().y, -1.0f) << "falls through once the layers no longer meet";
    ground->SetLayer(4);
    box->GetComponent<Rigidbody>()->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    // The body has been falling for a second; without clearing its velocity it would hit the
    // ground at speed instead of dropping from half a metre.
    box->GetComponent<Rigidbody>()->SetVelocity(Vector3::zero);
    Seconds(1.5f);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.05f) << "the ground moved to a layer the box meets";
}

TEST_F(PhysicsTest, AHookThatDestroysItsObjectEndsItsEventsOnly) {
    LogCapture log;
    auto* ground = Ground();
    auto* groundLog = ground->AddComponent<Recorder>();
    auto* doomed = Box("doomed", Vector3(-2.0f, 1.0f, 0.0f), Vector3::one, 1.0f);
    doomed->AddComponent<Recorder>()->destroyOnEnter = true;
    Box("keeper", Vector3(2.0f, 1.0f, 0.0f), Vector3::one, 1.0f);
    Seconds(1.5f);
    const Lines runs = groundLog->Runs();
    EXPECT_NE(std::find(runs.begin(), runs.end(), "CollisionEnter:keeper"), runs.end());
    // The object is gone within the step of its first contact, so the ground has no later step in
    // which to hear a stay from it.
    EXPECT_EQ(std::count(groundLog->events.begin(), groundLog->events.end(), "CollisionStay:doomed"), 0);
    EXPECT_FALSE(log.Contains("Exception"));
    // The keeper's body is the one left: the ground has none, and the destroyed object's must have
    // left the world too.
    EXPECT_EQ(PhysicsWorld::Of(player->world()).bodyCount(), 1);
}

// A contact hook may change the scene in any way; the step's remaining events and the next steps go on.
TEST_F(PhysicsTest, ContactHooksMayChangeAnything) {
    enum Action {
        DestroyOther,
        DisableOwnCollider,
        AddBodyToOther,
        ReparentSelf,
        DeactivateOther,
        NewCollider
    };
    struct Meddler : Component {
        // Has no initial value, so it must be assigned before the first step, as the loop below
        // does right after adding the component.
        Action action;
        int calls = 0;
        void OnCollisionEnter(const Collision& c) override {
            ++calls;
            GameObject* other = c.collider()->gameObject();
            switch (action) {
            case DestroyOther:
                Object::DestroyImmediate(other);
                break;
            case DisableOwnCollider:
                GetComponent<BoxCollider>()->SetEnabled(false);
                break;
            case AddBodyToOther:
                other->AddComponent<Rigidbody>();
                break;
            case ReparentSelf:
                // Makes the box a child of the ground in the middle of the step, while its own
                // body is in contact with it.
                transform()->SetParent(other->transform());
                break;
            case DeactivateOther:
                other->SetActive(false);
                break;
            case NewCollider:
                // The local struct can call the fixture's protected Box because it is defined
                // inside a test's member function. At x = 5 the new box is clear of the others,
                // and its own contacts do not reach this hook.
                Box("new", Vector3(5.0f, 0.5f, 0.0f), Vector3::one, 1.0f);
                break;
            }
        }
    };
    const std::pair<Action, const char*> cases[] = {
        {DestroyOther, "destroy the other"},         {DisableOwnCollider, "disable its own collider"},
        {AddBodyToOther, "add a body to the other"}, {ReparentSelf, "re-parent itself"},
        {DeactivateOther, "deactivate the other"},   {NewCollider, "make a new body"},
    };
    for (const auto& [action, name] : cases) {
        SCOPED_TRACE(name);
        Restart(options);
        LogCapture log;
        auto* ground = Ground();
        // Recorders on the ground, the box and the bystander give the step further hooks to serve
        // around the change.
        ground->AddComponent<Recorder>();
        auto* box = Box("box", Vector3(0.0f, 1.0f, 0.0f), Vector3::one, 1.0f);
        auto* meddler = box->AddComponent<Meddler>();
        meddler->action = action;
        box->AddComponent<Recorder>();
        Box("bystander", Vector3(3.0f, 1.0f, 0.0f), Vector3::one, 1.0f)->AddComponent<Recorder>();
        Seconds(2.0f);
        // One enter is expected whatever the action: the contact either ends for good or simply
        // continues.
        EXPECT_EQ(meddler->calls, 1);
        EXPECT_FALSE(log.Contains("OnCollision", LogLevel::Error)) << "no hook failed";
        RaycastHit hit;
        // The ray has no length limit, because in some cases the ground is gone or has become a
        // falling body and the bystander is far below by now.
        EXPECT_TRUE(Physics::Raycast(Vector3(3.0f, 5.0f, 0.0f), Vector3::down, hit));
        EXPECT_EQ(hit.collider()->name(), "bystander");
    }
}

TEST_F(PhysicsTest, DisablingAColliderEndsItsContactsAndItsQueries) {
    Ground();
    auto* box = Box("box", Vector3(0.0f, 0.5f, 0.0f), Vector3::one, 1.0f);
    auto* log = box->AddComponent<Recorder>();
    Seconds(0.5f);
    box->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(Vector3(0.0f, 5.0f, 0.0f), Vector3::down, 4.0f));
    Seconds(0.5f);
    // The exit arrives although the collider was disabled between steps, so whoever heard the
    // enter also hears the end.
    EXPECT_EQ(log->Runs().back(), "CollisionExit:ground");
    EXPECT_LT(box->transform()->position().y, 0.0f) << "a body without a collider falls through";
}

// Within a fixed step: FixedUpdate, then the physics step, then its events; a push given in FixedUpdate
// moves the body in that same step. Events come from the contacts found as the step begins.
TEST_F(PhysicsTest, PhysicsStepsInsideEachFixedStepAfterFixedUpdate) {
    struct Pusher : Component {
        std::vector<std::string>* log = nullptr;
        Rigidbody* body = nullptr;
        void FixedUpdate() override {
            // Logged before the velocity is set, so it shows the result of the earlier steps. At 5
            // m/s a step of 0.02 s moves the body 0.1 m, or 10 in these rounded hundredths, which
            // keeps float noise out of the comparison.
            log->push_back("FixedUpdate x=" + std::to_string(std::lround(body->position().x * 100.0f)));
            body->SetVelocity(Vector3(5.0f, 0.0f, 0.0f));
        }
        void OnTriggerEnter(Collider*) override { log->push_back("TriggerEnter"); }
    };
    std::vector<std::string> log;
    auto* box = Box("box", Vector3::zero, Vector3(0.2f, 0.2f, 0.2f), 1.0f);
    box->GetComponent<Rigidbody>()->SetUseGravity(false);
    auto* pusher = box->AddComponent<Pusher>();
    // Both pointers must be set before the first frame, as FixedUpdate uses them without a check.
    pusher->log = &log;
    pusher->body = box->GetComponent<Rigidbody>();
    Box("gate", Vector3(0.3f, 0.0f, 0.0f), Vector3(0.1f, 1.0f, 1.0f), 0.0f, true);
    player->RunFrames(5); // 1/60 s frames, 0.02 s steps: four steps
    // The box spans x 0.1..0.3 after the second step and meets the gate (0.25..0.35) in the third.
    EXPECT_EQ(log, (Lines{"FixedUpdate x=0", "FixedUpdate x=10", "FixedUpdate x=20", "TriggerEnter",
                          "FixedUpdate x=30"}));
}

// Without its body a collider is static again; with a body added later it moves with it.
TEST_F(PhysicsTest, CollidersFollowBodiesAddedAndRemoved) {
    auto* go = Box("crate", Vector3(0.0f, 0.0f, 5.0f), Vector3::one);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, hit));
    EXPECT_EQ(hit.rigidbody(), nullptr);
    // The next ray runs without a step in between, so adding the body has to re-attach the
    // existing collider at once; destroying it below has to undo that just as promptly.
    auto* body = go->AddComponent<Rigidbody>();
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, hit));
    EXPECT_EQ(hit.rigidbody(), body);
    EXPECT_EQ(go->GetComponent<BoxCollider>()->attachedRigidbody(), body);
    Object::DestroyImmediate(body);
    ASSERT_TRUE(Physics::Raycast(Vector3::zero, Vector3::forward, hit));
    EXPECT_EQ(hit.rigidbody(), nullptr);
    Seconds(0.5f);
    // Compared exactly, because nothing may have moved the crate at all.
    EXPECT_EQ(go->transform()->position().y, 0.0f) << "static again: it no longer falls";
}

// Content sets one field at a time; a mesh or height field that does not add up has no shape until it does.
TEST_F(PhysicsTest, MeshAndTerrainFieldsMayComeInAnyOrder) {
    LogCapture log;
    auto* rock = GameObject::Create("rock");
    auto* mesh = rock->AddComponent<MeshCollider>();
    // At this point the indices refer to vertices that do not exist yet. The collider has no shape
    // until the next call supplies them, and then it must build one without further prompting.
    mesh->SetTriangles({0, 1, 2});
    mesh->SetVertices({{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}});
    EXPECT_TRUE(Physics::Raycast(Vector3(0.0f, 5.0f, 0.0f), Vector3::down));
    mesh->SetTriangles({0, 1, 5});
    // The earlier valid shape must not linger: with index 5 and three vertices the mesh no longer
    // fits together, so the ray finds nothing.
    EXPECT_FALSE(Physics::Raycast(Vector3(0.0f, 5.0f, 0.0f), Vector3::down));
    EXPECT_TRUE(log.Contains("MeshCollider on rock: triangles refers to vertex 5 of 3", LogLevel::Error));

    auto* field = GameObject::Create("field");
    field->transform()->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    auto* terrain = field->AddComponent<TerrainCollider>();
    // The field starts with 2 x 2 samples; asking for 3 along x needs 3 * 2 = 6, and the four
    // present no longer fit.
    terrain->SetResolutionX(3);
    EXPECT_TRUE(
        log.Contains("TerrainCollider on field: heights holds 4 samples, expected 3 x 2", LogLevel::Error));
    EXPECT_FALSE(Physics::Raycast(Vector3(10.5f, 5.0f, 0.5f), Vector3::down));
    // Six samples match 3 x 2, so the shape appears. Equal heights make a flat surface, whose
    // level does not depend on where the ray lands.
    terrain->SetHeightSamples({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(10.5f, 5.0f, 0.5f), Vector3::down, hit));
    EXPECT_NEAR(hit.point().y, 0.5f, 1e-3f);
}

TEST_F(PhysicsTest, BadArgumentsAreNamed) {
    auto* go = GameObject::Create("go");
    auto* box = go->AddComponent<BoxCollider>();
    auto* body = go->AddComponent<Rigidbody>();
    auto* mesh = go->AddComponent<MeshCollider>();
    // Returns the exception's text, so the checks can require that the message names the bad
    // argument.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        // Contains none of the words searched for, so a call that fails to throw also fails its
        // check.
        return std::string("no error");
    };
    EXPECT_NE(message([&] { box->SetSize(Vector3(1.0f, -1.0f, 1.0f)); }).find("size"), std::string::npos);
    EXPECT_NE(message([&] { body->SetMass(0.0f); }).find("mass"), std::string::npos);
    EXPECT_NE(message([&] {
                  // Index 1 is out of range with a single vertex. Given together in one call,
                  // mismatched parts throw; set field by field, as in the test above, they are
                  // logged instead.
                  mesh->SetMesh({Vector3::zero}, {0, 0, 1});
              }).find("triangles"),
              std::string::npos);
    // Two indices do not make a whole triangle.
    EXPECT_NE(message([&] { mesh->SetMesh({Vector3::zero}, {0, 0}); }).find("triangles"), std::string::npos);
    EXPECT_NE(message([&] {
                  // A 2 x 2 field needs four samples and gets three.
                  go->AddComponent<TerrainCollider>()->SetHeights(2, 2, {0, 0, 0}, Vector3::one);
              }).find("heights"),
              std::string::npos);
}

TEST_F(PhysicsTest, ACopiedBodyKeepsWhetherItsCentreOfMassFollowsItsColliders) {
    GameObject* follows = Box("follows", Vector3(0.0f, 10.0f, 0.0f), Vector3::one, 1.0f);
    follows->GetComponent<BoxCollider>()->SetCenter(Vector3(0.0f, 1.0f, 0.0f));
    GameObject* byHand = Box("byHand", Vector3(5.0f, 10.0f, 0.0f), Vector3::one, 1.0f);
    byHand->GetComponent<Rigidbody>()->SetCenterOfMass(Vector3(0.0f, -1.0f, 0.0f));
    player->RunFrames(1);
    // Confirms that the original follows its collider, moved up by 1, before it is copied;
    // otherwise the copy's result would prove little.
    ASSERT_NEAR(follows->GetComponent<Rigidbody>()->centerOfMass().y, 1.0f, 1e-4f);

    GameObject* a = GameObject::Instantiate(*follows);
    GameObject* b = GameObject::Instantiate(*byHand);
    // Both copies get the same collider change, to a value neither original has. A copy that lost
    // the following would stay at 1 instead of 2, and one that lost the hand-set value would go to
    // 2 instead of staying at -1.
    a->GetComponent<BoxCollider>()->SetCenter(Vector3(0.0f, 2.0f, 0.0f));
    b->GetComponent<BoxCollider>()->SetCenter(Vector3(0.0f, 2.0f, 0.0f));
    player->RunFrames(1);
    EXPECT_NEAR(a->GetComponent<Rigidbody>()->centerOfMass().y, 2.0f, 1e-4f) << "still follows its colliders";
    EXPECT_NEAR(b->GetComponent<Rigidbody>()->centerOfMass().y, -1.0f, 1e-4f) << "set by hand: kept";
}

} // namespace
