// A fall-down object tips away from its hitter at 90 / t degrees a second and goes on turning for one more
// second until it is removed: 90 x (t + 1) / t degrees in all.
#include "SceneryFixture.h"

#include "battle/scenery/FallDownObject.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SceneryTest;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::FallDownObjectState;

namespace {

// Lets trees fall and measures their axis, angle and removal time against values worked out from
// the hit. A helper builds and starts the tree and adds a spy that copies its last rotation and
// the time into the fixture, where they outlive the tree. Tests then hit it, run frames up to a
// chosen moment and compare. The tolerances are mostly one fixed step, because turning and removal
// happen in whole steps.
class FallDownObjectTest : public SceneryFixture {
protected:
    // A tree at `at`, started, with a spy noting its rotation and the time when it is removed.
    Game::FallDownObject* Tree(const Vector3& at = {}, Engine::AudioSource** sound = nullptr) {
        tree = Prop("Tree", at);
        if (sound) *sound = Sound(tree);
        auto* fall = tree->AddComponent<Game::FallDownObject>();
        // The copies are taken while the tree is being removed, the last moment at which its
        // rotation can be read.
        tree->AddComponent<Hooked>()->onDestroy = [this] {
            removedAt = Engine::Time::time();
            finalRotation = tree->transform()->rotation();
        };
        player->RunFrames(2);
        return fall;
    }
    GameObject* tree = nullptr;
    float removedAt = -1.0f;
    Quaternion finalRotation;
};

TEST_F(FallDownObjectTest, HitWithTwoSecondsTurns45ADegreesASecondAndIsRemovedAfter3SecondsAt135) {
    const float t = 2.0f;
    Engine::AudioSource* sound = nullptr;
    Game::FallDownObject* fall = Tree({}, &sound);
    const float step = Engine::Time::fixedDeltaTime();
    const float hitAt = Engine::Time::time();
    fall->Hit(Hitter({0, 0, -5})->transform(), t, true);
    EXPECT_EQ(fall->state, FallDownObjectState::FALLING_DOWN);
    // The speed is in degrees per fixed step, not per second: with a step of 0.02 s and t = 2 it
    // is 0.02 x 90 / 2 = 0.9.
    EXPECT_FLOAT_EQ(fall->downSpeed, step * 90.0f / t);
    EXPECT_FLOAT_EQ(fall->destroyTime, hitAt + t + 1.0f);
    EXPECT_EQ(EnabledCount(tree, true), 0);
    EXPECT_TRUE(sound->isPlaying());

    const Engine::Ref<GameObject> ref(tree);
    // After one second: 45 degrees, within a step.
    RunUntil([&] { return Engine::Time::time() >= hitAt + 1.0f; });
    // A frame may end just before or after a fixed step, so the angle may be off by the turn of
    // one step.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, tree->transform()->rotation()), 45.0f,
                fall->downSpeed);
    // After t: lying down.
    RunUntil([&] { return Engine::Time::time() >= hitAt + t; });
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, tree->transform()->rotation()), 90.0f,
                fall->downSpeed);
    // Reaching 90 degrees does not end the fall: the state stays the same while it turns on for
    // the last second.
    EXPECT_EQ(fall->state, FallDownObjectState::FALLING_DOWN);

    RunUntil([&] { return ref == nullptr; }, 300);
    ASSERT_TRUE(ref == nullptr);
    EXPECT_NEAR(removedAt, hitAt + t + 1.0f, step + 1e-4f);
    // For t = 2 this is 90 x 3 / 2 = 135: 90 degrees in the first two seconds and 45 in the third.
    const float total = 90.0f * (t + 1.0f) / t;
    EXPECT_FLOAT_EQ(total, 135.0f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, finalRotation), total, step * 90.0f / t + 1e-3f);
}

TEST_F(FallDownObjectTest, TheTopTipsAwayFromTheHitterOnALevelAxis) {
    struct Case {
        const char* name;
        Vector3 hitter; // the tree stands at (1, 0, 1)
    };
    const Case cases[] = {
        {"from behind", {1, 0, -4}},
        {"from the right", {6, 0, 1}},
        {"from a front-left diagonal", {-2, 0, 4}},
        // Height makes no difference: the direction is level.
        {"from above and behind", {1, 30, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        const Vector3 at{1, 0, 1};
        Game::FallDownObject* fall = Tree(at);
        fall->Hit(Hitter(c.hitter)->transform(), 1.0f, false);
        // Only the level part counts. From (1, 30, -1) the offset is (0, -30, 2), which becomes
        // (0, 0, 1) once y is dropped, the same as for the hitter straight behind.
        Vector3 away = at - c.hitter;
        away.y = 0;
        away = away.normalized();
        EXPECT_NEAR(fall->downDir.y, 0.0f, 1e-5f);
        // A right angle to the fall direction fits an axis of either sign; the lean measured below
        // decides which way the tree goes.
        EXPECT_NEAR(Vector3::Dot(fall->downDir.normalized(), away), 0.0f, 1e-5f);
        // Half way (45 degrees): the top leans away from the hitter, the foot stays where it was.
        const float hitAt = Engine::Time::time();
        RunUntil([&] { return Engine::Time::time() >= hitAt + 0.5f - 1e-4f; });
        const Vector3 up = tree->transform()->up();
        const float angle = Quaternion::Angle(Quaternion::identity, tree->transform()->rotation());
        // One step turns 90 x 0.02 = 1.8 degrees here, so 2 degrees allows for one step. The lean
        // is then checked against the measured angle, not against 45.
        EXPECT_NEAR(angle, 45.0f, 2.0f);
        const float rad = angle * 3.14159265f / 180.0f;
        // At 45 degrees the top has moved about +0.71 along `away`; a tree falling towards its
        // hitter would give -0.71.
        EXPECT_NEAR(Vector3::Dot(up, away), std::sin(rad), 1e-3f);
        EXPECT_NEAR(up.y, std::cos(rad), 1e-3f);
        EXPECT_NEAR((tree->transform()->position() - at).magnitude(), 0.0f, 1e-4f);
    }
}

TEST_F(FallDownObjectTest, AHitterAtItsOwnPlaceOrAbsentGivesNoAxisYetItIsRemovedOnTime) {
    struct Case {
        const char* name;
        bool absent;
        Vector3 hitter;
    };
    const Case cases[] = {
        {"same position", false, {2, 0, 3}}, {"straight above", false, {2, 10, 3}}, {"no hitter", true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        // The field is shared by the rows, so it is reset to keep an earlier row's time from
        // passing for this one's.
        removedAt = -1.0f;
        Game::FallDownObject* fall = Tree({2, 0, 3});
        const float hitAt = Engine::Time::time();
        fall->Hit(c.absent ? nullptr : Hitter(c.hitter)->transform(), 0.5f, true);
        // In these rows the level offset is zero or there is no hitter. The axis must then be
        // exactly zero, as normalizing a zero length could bring NaN into the rotation.
        EXPECT_EQ(fall->downDir.sqrMagnitude(), 0.0f);
        const Engine::Ref<GameObject> ref(tree);
        RunUntil([&] { return ref == nullptr; }, 200);
        ASSERT_TRUE(ref == nullptr);
        // The removal time does not depend on the axis: 0.5 s plus the extra second.
        EXPECT_NEAR(removedAt, hitAt + 1.5f, Engine::Time::fixedDeltaTime() + 1e-4f);
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, finalRotation), 0.0f, 1e-3f);
        EXPECT_FALSE(std::isnan(finalRotation.w));
    }
}

TEST_F(FallDownObjectTest, ATimeWithNoSpeedToTurnAtIsRefusedAndLeavesItStanding) {
    // The speed comes from 90 / t: zero gives no finite speed, a negative time turns the tree the
    // other way, infinity gives no turn and no end, and NaN spoils both speed and time.
    const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (const float t : bad) {
        SCOPED_TRACE(t);
        Restart(options);
        Game::FallDownObject* fall = Tree();
        EXPECT_THROW(fall->Hit(nullptr, t, true), std::invalid_argument);
        EXPECT_EQ(fall->state, FallDownObjectState::IDLE);
        EXPECT_EQ(EnabledCount(tree, true), 2);
        fall->Hit(nullptr, 1.0f, false); // a good hit afterwards still takes
        EXPECT_EQ(fall->state, FallDownObjectState::FALLING_DOWN);
    }
}

} // namespace
