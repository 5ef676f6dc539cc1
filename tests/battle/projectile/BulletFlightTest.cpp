// The straight shot in flight: launch, motion, the per-step hit test and the handler's answer.
#include "BulletTestFixture.h"

#include "engine/math/Quaternion.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::Bullet;

namespace {

// Launches shots with Fire, which hands its arguments to Bullet::Set, and steps them with
// RunFrames, one fixed step of 0.02 s per frame, so a speed of 50 moves a shot 1 m a step. Plates
// stand on the path, and a handler from Recorder copies what it was given into calls, to be
// compared with the shot's position, Timer and Hit. Speeds, barrel lengths, plate positions and
// frame counts belong together: changing one moves the step on which a hit is reported.
constexpr float EPS = 1e-4f;

// Each axis is compared with a tolerance because positions are sums of float steps. EXPECT_NEAR
// does not stop the test, so one run reports every axis that is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = EPS) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

class BulletFlightTest : public BulletFixture {};

TEST_F(BulletFlightTest, SetPlacesTheShotAtTheMuzzleAndTheTypeChoosesItsDirection) {
    const Quaternion yaw90 = Quaternion::Euler(0.0f, 90.0f, 0.0f); // the muzzle looks along +x
    const Vector3 start(1.0f, 2.0f, 3.0f);
    const Vector3 target(1.0f, 2.0f, 13.0f); // straight ahead along +z
    const struct {
        std::int32_t type;
        bool towardsTarget;
    } rows[] = {{Game::BulletType::COMMON, false}, {Game::BulletType::IB, false},
                {Game::BulletType::AP, false},     {Game::BulletType::HE, false},
                {Game::BulletType::LASER, false},  {Game::BulletType::GATLING, false},
                {Game::BulletType::MISSILE, true}, {Game::BulletType::NUKE, true},
                {Game::BulletType::ROCKET, true},  {11, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        Fresh();
        Bullet* shot = Shot();
        // The shot starts 50 m away, so finding it at the muzzle below can only be the work of
        // Set.
        shot->transform()->SetPosition(Vector3(50.0f, 0.0f, 0.0f));
        Game::TankUnit* tank = Vehicle();
        // Leftovers of an earlier flight, set by hand: the checks below then prove that Set clears
        // them, not that they still hold their defaults.
        shot->Hit = true;
        shot->Timer = 3.0f;
        shot->Set(tank, 42, row.type, 5, 40.0f, 2.5f, Muzzle(start, yaw90), target);
        EXPECT_EQ(shot->Tank.get(), tank);
        EXPECT_EQ(shot->BulletId, 42);
        EXPECT_EQ(shot->Type, row.type);
        EXPECT_EQ(shot->HitTestLayerMask, 5);
        ExpectNear(shot->StartPosition, start);
        ExpectNear(shot->transform()->position(), start);
        // A quaternion and its negation are the same rotation, so the absolute value of the dot
        // product is what must be close to 1.
        EXPECT_GT(std::abs(Quaternion::Dot(shot->transform()->rotation(), yaw90)), 0.9999f);
        // Target minus start is (0, 0, 10), which normalises to forward; the muzzle's own forward,
        // turned by 90 degrees, is right. The last row passes a bare 11 and expects the direction
        // to the target too.
        ExpectNear(shot->StraightDir, row.towardsTarget ? Vector3::forward : Vector3::right);
        EXPECT_EQ(shot->Timer, 0.0f);
        EXPECT_FALSE(shot->Hit);
        EXPECT_EQ(shot->CurVelocity, 40.0f);
        EXPECT_EQ(shot->MaxVelocity, 40.0f);
        EXPECT_EQ(shot->GunLength, 2.5f);
    }
}

// The message has to hold the word muzzle and the name of the object, which Shot() makes "shot" by
// default. An exception of another type is not caught here and fails the test through GoogleTest.
TEST_F(BulletFlightTest, SetWithoutAMuzzleIsRefusedByName) {
    Bullet* shot = Shot();
    try {
        shot->Set(nullptr, 1, 0, -1, 10.0f, 1.0f, nullptr, Vector3::zero);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("muzzle"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("shot"), std::string::npos) << e.what();
    }
}

TEST_F(BulletFlightTest, FliesInAStraightLineAtConstantSpeedWithoutDrop) {
    Bullet* shot = Shot();
    Fire(shot, Muzzle(Vector3(0.0f, 5.0f, 0.0f), Quaternion::Euler(0.0f, 90.0f, 0.0f)), 50.0f, 1.0f);
    player->RunFrames(10);
    EXPECT_NEAR(shot->Timer, 10 * STEP, EPS);
    // Ten steps of 0.02 s at a speed of 50 make 10 m along +x, while the height stays at the
    // muzzle's 5 m.
    ExpectNear(shot->transform()->position(), Vector3(10 * STEP * 50.0f, 5.0f, 0.0f));
}

TEST_F(BulletFlightTest, APointBlankTargetInsideTheBarrelIsHitOnTheFirstStep) {
    // The plate sits 1 m behind the muzzle, inside the 3 m barrel; the first step reaches 1 m ahead.
    Plate("breech", -1.0f);
    Bullet* shot = Shot();
    shot->Callback = Recorder();
    Fire(shot, Muzzle(), 50.0f, 3.0f);
    player->RunFrames(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].count, 1);
    EXPECT_EQ(calls[0].names[0], "breech");
    // The plate is 0.1 m thick, so its face towards the breech is at z = -1.05. The ray starts at
    // z = -3, which gives -1.05 + 3 = 1.95.
    EXPECT_NEAR(calls[0].distances[0], 2.0f - 0.05f, 1e-3f) << "measured from the breech, 3 m back";
}

TEST_F(BulletFlightTest, MoreThanTwentyCollidersGiveTheTwentyNearestInOrder) {
    // Created farthest first, so a list left in creation order would fail the name check. All 25
    // plates lie within the 30 m ray, and plates 21 to 25 must be the ones dropped.
    for (int i = 25; i >= 1; --i)
        Plate("plate" + std::to_string(i), static_cast<float>(i));
    Bullet* shot = Shot();
    shot->Callback = Recorder();
    Fire(shot, Muzzle(), 1500.0f, 0.0f); // 30 m in the first step
    player->RunFrames(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].count, Game::BulletBase::HIT_BUFFER_SIZE);
    EXPECT_EQ(shot->HitResults.size(), 20u) << "the buffer never grows";
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(calls[0].names[static_cast<std::size_t>(i)], "plate" + std::to_string(i + 1));
        if (i > 0) {
            EXPECT_LT(calls[0].distances[static_cast<std::size_t>(i - 1)],
                      calls[0].distances[static_cast<std::size_t>(i)]);
        }
    }
}

TEST_F(BulletFlightTest, TheHandlersAnswerDecidesWhetherTheShotStops) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepts" : "rejects");
        Fresh();
        // Fresh only restarts the player. The record lives in the fixture, so the first row's
        // calls would otherwise be counted in the second.
        calls.clear();
        Plate("target", 2.5f);
        Bullet* shot = Shot();
        shot->Callback = Recorder(accept);
        Fire(shot, Muzzle(), 50.0f, 1.0f); // 1 m a step; the ray covers 2 m from 1 m behind
        player->RunFrames(3);
        // Step 3 starts at 2 m and reaches 3 m: the first to touch the plate. An earlier overlap would
        // report at step 2 (from 0 m to 2 m): no.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].names[0], "target");
        EXPECT_NEAR(shot->transform()->position().z, 3.0f, EPS) << "the step that hit still moves";
        EXPECT_EQ(shot->Hit, accept);
        player->RunFrames(5);
        if (accept) {
            EXPECT_EQ(calls.size(), 1u) << "a frozen shot tests nothing";
            EXPECT_NEAR(shot->transform()->position().z, 3.0f, EPS);
            EXPECT_NEAR(shot->Timer, 3 * STEP, EPS) << "the timer stops too";
        } else {
            // The steps overlap by the barrel length: the rejected plate comes again once.
            EXPECT_EQ(calls.size(), 2u);
            EXPECT_NEAR(shot->transform()->position().z, 8.0f, EPS);
            EXPECT_NEAR(shot->Timer, 8 * STEP, EPS);
        }
    }
}

TEST_F(BulletFlightTest, WithoutAHandlerHitsAreFoundAndIgnored) {
    Plate("target", 2.5f);
    Bullet* shot = Shot();
    Fire(shot, Muzzle(), 50.0f, 1.0f);
    player->RunFrames(3);
    // With no handler the result buffer is the only trace of the hit, so it is read right after
    // step 3, the first whose ray (1 m to 3 m) reaches the plate.
    ASSERT_NE(shot->HitResults[0].collider(), nullptr) << "the hit test ran";
    EXPECT_EQ(shot->HitResults[0].collider()->name(), "target");
    player->RunFrames(7);
    EXPECT_FALSE(shot->Hit);
    EXPECT_NEAR(shot->transform()->position().z, 10.0f, EPS) << "flew through";
}

TEST_F(BulletFlightTest, TriggersAreHitAndTheLayerMaskIsHonoured) {
    Plate("trigger", 1.5f, 0, true);
    Plate("other layer", 1.7f, 9);
    Plate("wall", 1.9f, 8);
    Bullet* shot = Shot();
    shot->Callback = Recorder();
    // The mask admits layers 0 and 8, which leaves out the plate on layer 9. At a speed of 100 the
    // ray covers 2 m, enough to reach all three plates.
    Fire(shot, Muzzle(), 100.0f, 0.0f, (1 << 0) | (1 << 8));
    player->RunFrames(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].names, (std::vector<std::string>{"trigger", "wall"}));
}

TEST_F(BulletFlightTest, TheRayFollowsTheShotsRotationNotItsFlightDirection) {
    // A guided kind flies towards its target; its hit test still looks along its own forward.
    auto* side = Plate("side", 0.0f);
    side->transform()->SetPosition(Vector3(1.5f, 0.0f, 0.0f));
    side->transform()->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    // Plate synced the physics scene with the box still at the origin, so the new pose has to be
    // synced again before the cast.
    Engine::Physics::SyncTransforms();
    Bullet* shot = Shot();
    shot->Callback = Recorder();
    Fire(shot, Muzzle(Vector3::zero, Quaternion::Euler(0.0f, 90.0f, 0.0f)), 100.0f, 0.0f, -1,
         Game::BulletType::COMMON);
    // Overwritten after Fire, because Set has just pointed it along the muzzle's +x. Now the
    // flight goes along +z and the rotation along +x. A ray along +z from the origin would miss
    // the side plate.
    shot->StraightDir = Vector3::forward;
    player->RunFrames(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].names[0], "side");
}

TEST_F(BulletFlightTest, TheTracerGrowsWithTheDistanceFlown) {
    // Built by hand because Shot() runs Init at once, and Init has to find the line and the trail
    // already attached.
    Bullet* shot = Engine::GameObject::Create("shot")->AddComponent<Bullet>();
    auto* tracerGo = GameObject::Create("tracer");
    tracerGo->transform()->SetParent(shot->transform(), false);
    auto* tracer = tracerGo->AddComponent<Engine::LineRenderer>();
    tracer->useWorldSpace = false;
    tracer->SetPositionCount(2);
    // A stale end point, so that the zero expected after EnableTrail shows a reset.
    tracer->SetPosition(1, Vector3(0.0f, 0.0f, 9.0f));
    auto* trail = shot->gameObject()->AddComponent<Engine::TrailRenderer>();
    trail->SetEnabled(false);
    shot->Init();
    ASSERT_EQ(shot->LineRenderers.size(), 1u);
    ASSERT_EQ(shot->TrailRenders.size(), 1u);
    EXPECT_EQ(shot->LineRendererHeader, Vector3::zero);

    Fire(shot, Muzzle(), 50.0f, 1.0f);
    shot->EnableTrail();
    EXPECT_TRUE(tracer->enabled());
    EXPECT_TRUE(trail->enabled());
    EXPECT_EQ(trail->positionCount(), 0);
    // The header takes 5 at once, yet the line's end point starts at zero and grows by the 1 m
    // flown in each step.
    EXPECT_EQ(shot->LineRendererHeader.z, 5.0f);
    ExpectNear(tracer->GetPosition(1), Vector3::zero);

    player->RunFrames(3);
    // The distance flown, not 5.
    ExpectNear(tracer->GetPosition(1), Vector3(0.0f, 0.0f, 3.0f));

    shot->DisableTrail();
    EXPECT_FALSE(tracer->enabled());
    EXPECT_FALSE(trail->enabled());
    EXPECT_EQ(shot->LineRendererHeader.z, 0.0f);
    player->RunFrames(2);
    // A disabled line is left alone.
    ExpectNear(tracer->GetPosition(1), Vector3::zero);
    // Three steps with the trail and two without make 5 m: switching the trail off does not touch
    // the motion.
    EXPECT_NEAR(shot->transform()->position().z, 5.0f, EPS);
}

TEST_F(BulletFlightTest, AShotIsReusedAfterSet) {
    Plate("near", 1.5f);
    Bullet* shot = Shot();
    shot->Callback = Recorder(true);
    Fire(shot, Muzzle(), 50.0f, 0.0f);
    // Step 2 casts from 1 m to 2 m and meets the face at 1.45 m. The third frame must add no call,
    // since the accepted hit froze the shot.
    player->RunFrames(3);
    ASSERT_TRUE(shot->Hit);
    ASSERT_EQ(calls.size(), 1u);

    // Back from the pool: fired elsewhere, it flies and hits again.
    auto* far = Plate("far", 21.5f);
    // Plate can only place a box at x = 0, so it is moved onto the second flight's line, and the
    // physics scene is synced after that.
    far->transform()->SetPosition(Vector3(20.0f, 0.0f, 21.5f));
    Engine::Physics::SyncTransforms();
    // The handler is not assigned again: the second recorded call shows that it survives Set. The
    // face at z = 21.45 is met on step 2, which ends at 22.
    Fire(shot, Muzzle(Vector3(20.0f, 0.0f, 20.0f)), 50.0f, 0.0f);
    EXPECT_FALSE(shot->Hit);
    EXPECT_EQ(shot->Timer, 0.0f);
    player->RunFrames(3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].names[0], "far");
    EXPECT_TRUE(shot->Hit);
    EXPECT_NEAR(shot->transform()->position().z, 22.0f, EPS);
}

TEST_F(BulletFlightTest, AHandlerThatFiresTheShotAgainStartsAFreshFlight) {
    Plate("target", 1.5f);
    Bullet* shot = Shot();
    // At x = 30 the new flight passes clear of the target, which reaches only 2 m to either side
    // of x = 0.
    Engine::Transform* second = Muzzle(Vector3(30.0f, 0.0f, 0.0f));
    int called = 0;
    // Set runs here inside the hit test of step 2, so when the handler returns, the position,
    // Timer and Hit already belong to the new flight.
    shot->Callback = [&](Hits, std::int32_t) {
        ++called;
        Fire(shot, second, 50.0f, 0.0f);
        return true; // about the old flight: it must not freeze the new one
    };
    Fire(shot, Muzzle(), 50.0f, 0.0f);
    player->RunFrames(2);
    ASSERT_EQ(called, 1);
    EXPECT_FALSE(shot->Hit);
    EXPECT_EQ(shot->Timer, 0.0f) << "the rest of the old step did not run";
    ExpectNear(shot->transform()->position(), Vector3(30.0f, 0.0f, 0.0f));
    player->RunFrames(2);
    // Two steps of 1 m from the second muzzle. A shot frozen by the old answer would still be at z
    // = 0.
    ExpectNear(shot->transform()->position(), Vector3(30.0f, 0.0f, 2.0f));
}

} // namespace
