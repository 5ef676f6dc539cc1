// A destroyable object breaks (its "destroy" clip, or vanishing at once) and is removed on time.
#include "SceneryFixture.h"

#include "battle/scenery/DestroyableObject.h"

#include <gtest/gtest.h>

using namespace SceneryTest;
using Engine::GameObject;
using Game::DestroyableObjectState;
#include <limits>

namespace {

// Hits crates that have two colliders and two renderers and checks what goes off at once, what
// plays and when the object is removed. The hit sets an absolute removal time, and later fixed
// steps compare the clock with it. Because nothing can be read from a removed object, a hook on
// the crate notes the time and the state as it goes.
class DestroyableObjectTest : public SceneryFixture {};

TEST_F(DestroyableObjectTest, BreaksWithItsClipOrVanishesAndIsRemovedAfterTheAnimationTime) {
    struct Case {
        const char* name;
        const char* clip; // the animation player's clip; null: no player
        bool playSound;
        bool hidden; // renderers off at the hit
    };
    const Case cases[] = {
        {"no animation player", nullptr, true, true},
        {"a destroy clip", "destroy", false, false},
        // A player without the clip cannot break the crate: it vanishes like one without a player.
        {"only another clip", "idle", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        GameObject* crate = Prop("Crate");
        Engine::Animation* animation = nullptr;
        if (c.clip) {
            animation = crate->AddComponent<Engine::Animation>();
            // With automatic play off, a clip found playing below can have been started by nothing
            // but the hit.
            animation->playAutomatically = false;
            animation->AddClip(std::make_shared<Engine::AnimationClip>(c.clip, 1.0f), c.clip);
        }
        // Far longer than the 0.5 s until removal, so the sound cannot have ended by itself when
        // it is checked.
        Engine::AudioSource* sound = Sound(crate, 5.0f);
        auto* destroyable = crate->AddComponent<Game::DestroyableObject>();
        // No clock time is negative, so if the hook never ran, the lower bound at the end of the
        // row fails.
        float removedAt = -1.0f;
        DestroyableObjectState stateAtRemoval{};
        crate->AddComponent<Hooked>()->onDestroy = [&] {
            removedAt = Engine::Time::time();
            stateAtRemoval = destroyable->state;
        };
        // Lets the component start and collect its parts: one collider and one renderer on the
        // crate and one of each on its child.
        player->RunFrames(3);
        ASSERT_EQ(destroyable->colliders.size(), 2u);
        ASSERT_EQ(destroyable->renders.size(), 2u);

        const float hitAt = Engine::Time::time();
        destroyable->Hit(Hitter({0, 0, -3})->transform(), 0.5f, c.playSound);
        EXPECT_EQ(destroyable->state, DestroyableObjectState::BREAKING);
        EXPECT_FLOAT_EQ(destroyable->destroyTime, hitAt + 0.5f);
        // Colliders go off at the hit in all three rows. Renderers stay on just where the
        // "destroy" clip plays, since that clip needs something to show.
        EXPECT_EQ(EnabledCount(crate, true), 0);
        EXPECT_EQ(EnabledCount(crate, false), c.hidden ? 0 : 2);
        if (animation) {
            EXPECT_EQ(animation->IsPlaying("destroy"), !c.hidden);
        }
        EXPECT_EQ(sound->isPlaying(), c.playSound);

        const Engine::Ref<GameObject> ref(crate);
        // Frames are run until the crate is gone; the limit keeps a crate that is never removed
        // from hanging the test.
        RunUntil([&] { return ref == nullptr; }, 120);
        ASSERT_TRUE(ref == nullptr);
        EXPECT_EQ(stateAtRemoval, DestroyableObjectState::DESTROY);
        // In the first fixed step at or after the removal time.
        EXPECT_GE(removedAt, hitAt + 0.5f - 1e-4f);
        // Removal waits for a fixed step, so it may come up to one step late. The 1e-4 absorbs
        // rounding in the float times.
        EXPECT_LE(removedAt, hitAt + 0.5f + Engine::Time::fixedDeltaTime() + 1e-4f);
    }
}

TEST_F(DestroyableObjectTest, AHitBeforeItStartedStillTakesItsColliders) {
    GameObject* crate = Prop("Crate");
    auto* destroyable = crate->AddComponent<Game::DestroyableObject>();
    destroyable->Hit(nullptr, 0.2f, true); // no sound source: skipped
    EXPECT_EQ(destroyable->state, DestroyableObjectState::BREAKING);
    EXPECT_EQ(EnabledCount(crate, true), 0);
    EXPECT_EQ(EnabledCount(crate, false), 0);
    player->RunFrames(1);
    // Two and not four: the early hit has already filled the list, and the start must not append
    // the same colliders again.
    EXPECT_EQ(destroyable->colliders.size(), 2u) << "Start collected again";
}

TEST_F(DestroyableObjectTest, ATimeThatIsNoNumberIsRefusedAndLeavesItStanding) {
    GameObject* crate = Prop("Crate");
    auto* destroyable = crate->AddComponent<Game::DestroyableObject>();
    player->RunFrames(1);
    try {
        // A removal time computed from NaN is NaN too, and no clock value compares as at or past
        // it, so the object would never be removed.
        destroyable->Hit(nullptr, std::numeric_limits<float>::quiet_NaN(), true);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        // The message is read as well as the type: it has to name the bad argument and the object
        // it was given to.
        EXPECT_NE(std::string(e.what()).find("animationTime"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Crate"), std::string::npos) << e.what();
    }
    // The time is checked before anything is changed, so a refused hit leaves the state and both
    // colliders as they were.
    EXPECT_EQ(destroyable->state, DestroyableObjectState::IDLE);
    EXPECT_EQ(EnabledCount(crate, true), 2);
}

} // namespace
