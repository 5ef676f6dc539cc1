// Guided projectiles in flight: launch from rest, the straight exit from the tube, homing with a climb
// that fades towards the target, acceleration to the top speed and arrival without overshoot.
#include "BulletTestFixture.h"

#include "battle/projectile/Missile.h"
#include "battle/projectile/Nuke.h"
#include "battle/projectile/Rocket.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::Missile;

namespace {

// Flies missiles, nukes and rockets through simulated frames and compares their speed, path and
// end point with values worked out by hand. A test usually picks the step length with Steps, makes
// a projectile with Guided, fires it with Launch and then runs frames, one fixed step each, so
// that every step can be checked alone. Steps restarts the scene and so has to come before any
// object is made. A flight has two phases, straight out of the barrel and then homing, and Launch
// uses a barrel length of 0 by default so that most tests see only the second.
constexpr float EPS = 1e-3f;

void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = EPS) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

bool SameRotation(const Quaternion& a, const Quaternion& b) {
    // The sign is dropped because q and -q describe the same rotation.
    return std::abs(Quaternion::Dot(a, b)) > 0.9999f;
}

// Elevation of a direction above the horizontal, in degrees.
float Elevation(const Vector3& v) {
    // A zero vector would give 0 / 0 here, so callers must first sort out steps in which nothing
    // moved.
    return std::asin(v.y / v.magnitude()) * Engine::Mathf::Rad2Deg;
}

class MissileFlightTest : public BulletFixture {
protected:
    // A fresh scene whose frames each run exactly one fixed step of `step` seconds.
    void Steps(float step) {
        Engine::PlayerOptions next = options;
        next.frameDelta = step;
        next.fixedDelta = step;
        Restart(next);
        // The limit on a frame's delta must not be below the step, or a long frame would not run
        // its full step. A step of 1 s raises it to 1; steps below a third of a second leave it at
        // 1/3.
        Engine::Time::SetMaximumDeltaTime(std::max(step, 1.0f / 3.0f));
    }

    template <class T = Missile> static T* Guided(const std::string& name = "missile") {
        auto* shot = GameObject::Create(name)->AddComponent<T>();
        shot->Init();
        return shot;
    }

    // Fires from `muzzle` with no barrel, so homing starts with the first step.
    static void Launch(Missile* shot, Engine::Transform* muzzle, const Vector3& targetPos, float topSpeed,
                       float acceleration, float erectAngle = 0.0f, Engine::Transform* target = nullptr,
                       float gunLength = 0.0f) {
        // Set takes its arguments in another order than this helper: barrel length and muzzle come
        // before the target, and the climb angle before the acceleration. All of the numbers are
        // floats, so the compiler would not notice a swap.
        shot->Set(nullptr, 1, Engine::Physics::AllLayers, topSpeed, gunLength, muzzle, targetPos, target,
                  erectAngle, acceleration);
    }
};

TEST_F(MissileFlightTest, EachKindLaunchesFromRestAsItsTypeFacingAsTheMuzzle) {
    const Quaternion yaw90 = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    const Vector3 start(3.0f, 4.0f, 0.0f);
    const struct {
        const char* kind;
        // A factory rather than a ready object, because each row starts a fresh scene and the
        // projectile has to be created after that.
        std::function<Missile*()> make;
        std::int32_t type;
    } rows[] = {{"missile", [] { return Guided<Missile>(); }, Game::BulletType::MISSILE},
                {"nuke", [] { return Guided<Game::Nuke>(); }, Game::BulletType::MISSILE},
                {"rocket", [] { return Guided<Game::Rocket>(); }, Game::BulletType::ROCKET}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Fresh();
        Missile* shot = row.make();
        Game::TankUnit* tank = Vehicle();
        // Leftovers of an earlier flight. Set has to clear them, or a reused projectile would
        // start out frozen or already past its barrel.
        shot->Hit = true;
        shot->MoveDistance = 9.0f;
        // Without a target object the point is brought down to the ground.
        shot->Set(tank, 7, 12, 80.0f, 2.0f, Muzzle(start, yaw90), Vector3(3.0f, 30.0f, 12.0f), nullptr, 35.0f,
                  15.0f);
        EXPECT_EQ(shot->Type, row.type);
        EXPECT_EQ(shot->Tank.get(), tank);
        EXPECT_EQ(shot->BulletId, 7);
        EXPECT_EQ(shot->HitTestLayerMask, 12);
        EXPECT_EQ(shot->CurVelocity, 0.0f) << "starts from rest";
        EXPECT_EQ(shot->MaxVelocity, 80.0f);
        EXPECT_EQ(shot->GunLength, 2.0f);
        EXPECT_EQ(shot->ErectAngle, 35.0f);
        EXPECT_EQ(shot->Acceleration, 15.0f);
        EXPECT_EQ(shot->MoveDistance, 0.0f);
        EXPECT_FALSE(shot->Hit);
        EXPECT_EQ(shot->Timer, 0.0f);
        // The point is stored as given, with its height of 30; only the distance and the homing
        // use height 0.
        ExpectNear(shot->TargetPos, Vector3(3.0f, 30.0f, 12.0f));
        // From (3, 4, 0) to the ground point (3, 0, 12).
        EXPECT_NEAR(shot->DistanceToTarget, std::sqrt(16.0f + 144.0f), EPS);
        ExpectNear(shot->transform()->position(), start);
        EXPECT_TRUE(SameRotation(shot->transform()->rotation(), yaw90));

        // With a target object, the distance is to that object.
        auto* target = GameObject::Create("target")->transform();
        // The target is straight above the launch point, 10 - 4 = 6 away. The far-off point passed
        // along with it would give a much larger distance, so the result shows which of the two
        // was used.
        target->SetPosition(Vector3(3.0f, 10.0f, 0.0f));
        shot->Set(tank, 8, 12, 80.0f, 2.0f, Muzzle(start, yaw90), Vector3(100.0f, 0.0f, 100.0f), target,
                  35.0f, 15.0f);
        EXPECT_NEAR(shot->DistanceToTarget, 6.0f, EPS);
        EXPECT_EQ(shot->Target.get(), target);
    }
}

TEST_F(MissileFlightTest, SetWithoutAMuzzleIsRefusedByName) {
    Missile* shot = Guided();
    try {
        Launch(shot, nullptr, Vector3::zero, 10.0f, 1.0f);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("muzzle"), std::string::npos) << e.what();
    }
}

TEST_F(MissileFlightTest, SpeedGrowsByTheAccelerationUntilItReachesTheTopSpeedWithOneOvershoot) {
    // The speed grows while it is below the top speed; the last gain is kept even past the top speed.
    const struct {
        float acceleration, topSpeed;
        std::vector<float> speeds; // after each 1-second step
    } rows[] = {{10.0f, 25.0f, {10.0f, 20.0f, 30.0f, 30.0f, 30.0f}},
                {10.0f, 20.0f, {10.0f, 20.0f, 20.0f, 20.0f}},
                {40.0f, 25.0f, {40.0f, 40.0f, 40.0f}},
                {0.0f, 25.0f, {0.0f, 0.0f}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "acceleration " << row.acceleration << ", top " << row.topSpeed);
        Steps(1.0f);
        Missile* shot = Guided();
        // The target is 100 km away, so no step is cut short by arriving and the speed alone is
        // seen.
        Launch(shot, Muzzle(), Vector3(0.0f, 0.0f, 100000.0f), row.topSpeed, row.acceleration);
        for (std::size_t i = 0; i < row.speeds.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i + 1);
            player->RunFrame();
            // With acceleration 10 and top speed 25 the speed is 20 after two steps; that is below
            // 25, so a full 10 is added and it stays at 30. With top speed 20 it is no longer
            // below the limit at 20, and nothing is added.
            EXPECT_FLOAT_EQ(shot->CurVelocity, row.speeds[i]);
        }
    }
}

TEST_F(MissileFlightTest, TheLaunchPhaseFollowsTheMuzzleLineUntilTheBarrelLengthIsCovered) {
    Steps(0.1f);
    Missile* shot = Guided();
    const Vector3 start(0.0f, 1.0f, 0.0f);
    const Quaternion yaw90 = Quaternion::Euler(0.0f, 90.0f, 0.0f); // out of the tube along +x
    // The target lies along +z: homing turns away from the tube's line.
    Launch(shot, Muzzle(start, yaw90), Vector3(0.0f, 0.0f, 100.0f), 50.0f, 10.0f, 0.0f, nullptr, 3.0f);
    // Speeds 1, 2, ... 6; position = start + x * Timer * speed: 0.1, 0.4, 0.9, 1.6, 2.5, 3.6.
    const float along[] = {0.1f, 0.4f, 0.9f, 1.6f, 2.5f, 3.6f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        player->RunFrame();
        ExpectNear(shot->transform()->position(), start + Vector3::right * along[i]);
        EXPECT_TRUE(SameRotation(shot->transform()->rotation(), yaw90)) << "no turn inside the tube";
    }
    // The distance covered is measured at the start of a step, from where the last one ended. Step
    // 6 therefore still saw 2.5, less than the barrel's 3, and flew straight on to 3.6; step 7 is
    // the first to see 3.6.
    EXPECT_NEAR(shot->MoveDistance, 2.5f, EPS) << "refreshed before the move";
    player->RunFrame(); // 3.6 >= 3: homing
    EXPECT_NEAR(shot->MoveDistance, 3.6f, EPS);
    const Vector3 forward = shot->transform()->forward();
    // Taken from the position before step 7, since that is where the projectile was when it
    // turned.
    const Vector3 toTarget = (Vector3(0.0f, 0.0f, 100.0f) - (start + Vector3::right * 3.6f)).normalized();
    EXPECT_GT(Vector3::Dot(forward, toTarget), 0.999f) << "turned to the target";
}

TEST_F(MissileFlightTest, TheClimbIsTheErectAngleFadedByDistanceAndNeverSteeperThan42Degrees) {
    // Each step: pitch above the line of sight = Clamp(f * ErectAngle, -42, 42), f = min(1, d / D).
    const struct {
        float erect;
        bool clamps; // some step climbs at exactly the limit
    } rows[] = {{90.0f, true}, {30.0f, false}, {-90.0f, true}, {0.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "erect " << row.erect);
        Steps(0.1f);
        Missile* shot = Guided();
        const Vector3 target(0.0f, 0.0f, 200.0f);
        // An acceleration of 200 over 0.1 s gives the top speed of 20 in the first step, so every
        // full step is 2 m long.
        Launch(shot, Muzzle(Vector3::zero), target, 20.0f, 200.0f, row.erect);
        ASSERT_NEAR(shot->DistanceToTarget, 200.0f, EPS);
        int atLimit = 0, faded = 0;
        bool arrived = false;
        for (int i = 0; i < 400 && !arrived; ++i) {
            const Vector3 before = shot->transform()->position();
            const Vector3 toTarget = target - before;
            const float d = toTarget.magnitude();
            player->RunFrame();
            const Vector3 moved = shot->transform()->position() - before;
            // A full step is 2 m, so within 2.5 m a step may be cut short and its direction is no
            // longer compared. Leaving here also keeps Elevation away from a move of almost zero
            // length.
            if (d < 2.5f || moved.magnitude() < 1e-3f) {
                arrived = true; // the arriving step is cut short at the target
                continue;
            }
            const float f = std::min(1.0f, d / 200.0f);
            const float expected = Engine::Mathf::Clamp(f * row.erect, -42.0f, 42.0f);
            // Both elevations are measured from the position before the step. The difference is
            // the climb above the line of sight, which itself tilts down as the projectile gains
            // height.
            const float pitch = Elevation(moved) - Elevation(toTarget);
            ASSERT_NEAR(pitch, expected, 0.05f) << "step " << i + 1 << " at distance " << d;
            ASSERT_NEAR(moved.x, 0.0f, EPS) << "stays in the vertical plane of the target";
            // Exact comparison works here because Clamp returns the limit itself when the value
            // lies beyond it.
            if (std::abs(expected) == 42.0f) ++atLimit;
            if (std::abs(expected) < 42.0f && std::abs(expected) > 1.0f) ++faded;
        }
        EXPECT_TRUE(arrived);
        player->RunFrames(5); // the last stretch
        ExpectNear(shot->transform()->position(), target, 0.01f);
        if (row.clamps) {
            EXPECT_GT(atLimit, 5) << "climbed at the limit while f * erect exceeded it";
            EXPECT_GT(faded, 5) << "then flattened towards the target";
        } else {
            EXPECT_EQ(atLimit, 0);
        }
    }
}

TEST_F(MissileFlightTest, AStepNeverCarriesTheProjectilePastItsTargetPoint) {
    // In the first row one step of 0.02 s at acceleration 100000 gives 2000 m/s, kept although the
    // top speed is 500, and so a move of 40 m towards a target 7 m away.
    const struct {
        const char* name;
        float step, topSpeed, acceleration, erect, distance;
    } rows[] = {{"one step would be 40 m for 7", 0.02f, 500.0f, 100000.0f, 0.0f, 7.0f},
                {"lofted and fast", 0.1f, 120.0f, 2000.0f, 60.0f, 50.0f},
                {"slow and steep", 0.02f, 30.0f, 50.0f, 90.0f, 20.0f},
                {"a dive", 0.05f, 80.0f, 800.0f, -45.0f, 35.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Steps(row.step);
        Missile* shot = Guided();
        const Vector3 target(0.0f, 0.0f, row.distance);
        Launch(shot, Muzzle(Vector3(0.0f, 0.0f, 0.0f)), target, row.topSpeed, row.acceleration, row.erect);
        bool reached = false;
        for (int i = 0; i < 2000 && !reached; ++i) {
            const Vector3 before = shot->transform()->position();
            player->RunFrame();
            const Vector3 after = shot->transform()->position();
            // The length of the move is bounded by the distance that was left before it.
            ASSERT_LE(Vector3::Distance(before, after), Vector3::Distance(before, target) + 1e-4f)
                << "step " << i + 1 << " moved further than the target lay";
            // The length alone would allow a move off to the side. A negative dot product means
            // the target now lies behind the plane through it, so the two checks together rule out
            // overshooting.
            ASSERT_GE(Vector3::Dot(target - after, target - before), -1e-4f)
                << "step " << i + 1 << " passed it";
            reached = Vector3::Distance(after, target) < 1e-3f;
        }
        ASSERT_TRUE(reached);
        // Further steps at the target must not make it drift or circle.
        player->RunFrames(5);
        ExpectNear(shot->transform()->position(), target); // stays on the point
    }
}

TEST_F(MissileFlightTest, HomesOnTheTargetObjectWhileItLivesElseOnTheGroundPoint) {
    // The point given to the launch is (5, 25, 40), so a shot without a living target object has
    // to end at (5, 0, 40). The last row starts out homing on the object and has to change over in
    // mid-flight.
    const struct {
        const char* name;
        bool withTarget, moveTarget, destroyTarget;
        Vector3 end;
    } rows[] = {
        {"a ground point is brought down to height 0", false, false, false, Vector3(5.0f, 0.0f, 40.0f)},
        {"a target object", true, false, false, Vector3(-6.0f, 4.0f, 30.0f)},
        {"a target that moves is followed", true, true, false, Vector3(12.0f, 2.0f, 25.0f)},
        {"a destroyed target leaves the ground point", true, false, true, Vector3(5.0f, 0.0f, 40.0f)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Steps(0.05f);
        Missile* shot = Guided();
        Engine::Transform* target = nullptr;
        if (row.withTarget) {
            target = GameObject::Create("target")->transform();
            target->SetPosition(Vector3(-6.0f, 4.0f, 30.0f));
        }
        Launch(shot, Muzzle(Vector3(0.0f, 2.0f, 0.0f)), Vector3(5.0f, 25.0f, 40.0f), 40.0f, 400.0f, 20.0f,
               target, 0.5f);
        // At 40 m/s and 0.05 s a step is 2 m, so after five steps the shot has left its 0.5 m
        // barrel but is still well short of any end point when the target changes.
        player->RunFrames(5);
        if (row.moveTarget) target->SetPosition(Vector3(12.0f, 2.0f, 25.0f));
        // The local pointer is dead after this and is not used again; the projectile has to notice
        // the loss on its own.
        if (row.destroyTarget) Engine::Object::DestroyImmediate(target->gameObject());
        player->RunFrames(200);
        ExpectNear(shot->transform()->position(), row.end);
    }
}

TEST_F(MissileFlightTest, TheHitTestStartsAtTheProjectileAndAnAcceptedHitFreezesIt) {
    Steps(0.02f);
    // This plate is within 2 m of the muzzle too, but on the wrong side. A test that began further
    // back than the projectile would report it.
    Plate("behind", -1.0f);
    Plate("ahead", 1.5f);
    Missile* shot = Guided<Game::Rocket>();
    shot->Callback = Recorder(true);
    // At rest on the first step: the ray covers only the barrel length ahead of the projectile.
    Launch(shot, Muzzle(), Vector3(0.0f, 0.0f, 100.0f), 30.0f, 100.0f, 0.0f, nullptr, 2.0f);
    player->RunFrame();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].names, std::vector<std::string>{"ahead"}) << "nothing behind the projectile";
    EXPECT_TRUE(shot->Hit);
    const Vector3 frozenAt = shot->transform()->position();
    EXPECT_GT(frozenAt.z, 0.0f) << "the step that hit still moved";
    // An accepted hit stops the timer along with the movement and the reports, so all three are
    // compared after ten more frames.
    const float timer = shot->Timer;
    player->RunFrames(10);
    ExpectNear(shot->transform()->position(), frozenAt);
    EXPECT_EQ(shot->Timer, timer);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MissileFlightTest, LoadShellMountsTheShellAtTheLaunchersOriginUnrotated) {
    auto* launcher = GameObject::Create("launcher")->transform();
    launcher->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    launcher->SetRotation(Quaternion::Euler(10.0f, 70.0f, 0.0f));
    Missile* shot = Guided();
    // Shell and launcher both start out moved and turned, so the zero offset and identity rotation
    // below can only come from LoadShell.
    shot->transform()->SetPosition(Vector3(50.0f, 0.0f, 0.0f));
    shot->transform()->SetRotation(Quaternion::Euler(0.0f, 0.0f, 45.0f));
    shot->LoadShell(launcher);
    EXPECT_EQ(shot->transform()->parent(), launcher);
    ExpectNear(shot->transform()->localPosition(), Vector3::zero);
    EXPECT_TRUE(SameRotation(shot->transform()->localRotation(), Quaternion::identity));
    ExpectNear(shot->transform()->position(), launcher->position());

    try {
        shot->LoadShell(nullptr);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // The message has to name the bad argument and also the object, which Guided calls
        // "missile" by default.
        EXPECT_NE(std::string(e.what()).find("parent"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("missile"), std::string::npos) << e.what();
    }
    EXPECT_EQ(shot->transform()->parent(), launcher) << "a refused call changes nothing";
}

TEST_F(MissileFlightTest, ALaunchAtItsOwnTargetPointStaysPut) {
    // Launch distance 0: the climb has nothing to fade over and the projectile nowhere to go.
    Missile* shot = Guided();
    // The point lies 9 m above the muzzle but is brought down to height 0, which is exactly the
    // launch position. Fading the climb by d / D would then be 0 / 0, and a NaN would spread into
    // the position.
    Launch(shot, Muzzle(Vector3(2.0f, 0.0f, 2.0f)), Vector3(2.0f, 9.0f, 2.0f), 30.0f, 100.0f, 60.0f);
    EXPECT_EQ(shot->DistanceToTarget, 0.0f);
    player->RunFrames(10);
    const Vector3 p = shot->transform()->position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    ExpectNear(p, Vector3(2.0f, 0.0f, 2.0f));
}

TEST_F(MissileFlightTest, ACopyInFlightFliesOnAsTheOriginal) {
    Steps(0.05f);
    auto* target = GameObject::Create("target")->transform();
    // The object is off the line to the point (0, 0, 90), so a copy that lost its target would fly
    // somewhere else.
    target->SetPosition(Vector3(3.0f, 0.0f, 40.0f));
    Missile* shot = Guided<Game::Rocket>();
    Launch(shot, Muzzle(), Vector3(0.0f, 0.0f, 90.0f), 20.0f, 40.0f, 25.0f, target, 1.0f);
    // Speed grows by 2 per step, so the positions are 0.1, 0.4, 0.9 and 1.6. Step 4 still saw 0.9,
    // less than the barrel's 1, so the copy is made just before homing starts and has to make that
    // change by itself.
    player->RunFrames(4);
    auto* copy = GameObject::Instantiate(*shot);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Type, Game::BulletType::ROCKET);
    // The target is not part of the copied object, so both projectiles refer to the same one.
    EXPECT_EQ(copy->Target.get(), target);
    EXPECT_EQ(copy->DistanceToTarget, shot->DistanceToTarget);
    EXPECT_EQ(copy->ErectAngle, 25.0f);
    EXPECT_EQ(copy->Acceleration, 40.0f);
    EXPECT_EQ(copy->CurVelocity, shot->CurVelocity);
    EXPECT_EQ(copy->MoveDistance, shot->MoveDistance);
    player->RunFrames(10);
    ExpectNear(copy->transform()->position(), shot->transform()->position());
}

} // namespace
