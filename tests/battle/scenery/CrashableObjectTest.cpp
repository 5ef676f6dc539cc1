// A crashable object swaps its intact model for the wreck, which stays, and sounds once.
#include "SceneryFixture.h"

#include "battle/scenery/CrashableObject.h"

#include <gtest/gtest.h>

using namespace SceneryTest;
using Engine::GameObject;
using Game::CrashableObjectState;

namespace {

// Builds a fence with two child models, hits it and reads back which child is active, the state
// and the sound. The builder runs no frame, so a test decides whether the hit falls before or
// after the start. The objects it makes are kept in the fixture's fields and replaced by the next
// build.
class CrashableObjectTest : public SceneryFixture {
protected:
    void Fence(bool withBody, bool withCrash) {
        fence = GameObject::Create("Fence");
        body = GameObject::Create("Body");
        crash = GameObject::Create("Crash");
        body->transform()->SetParent(fence->transform(), false);
        crash->transform()->SetParent(fence->transform(), false);
        // Authored the wrong way round: starting puts them right.
        body->SetActive(false);
        crashable = fence->AddComponent<Game::CrashableObject>();
        // Both children exist in any case and the flags decide just whether they are linked, so a
        // test can see that an unlinked model is left alone.
        if (withBody) crashable->body = body->transform();
        if (withCrash) crashable->crash = crash->transform();
    }
    GameObject *fence = nullptr, *body = nullptr, *crash = nullptr;
    Game::CrashableObject* crashable = nullptr;
};

TEST_F(CrashableObjectTest, StartsIntactAndAHitLeavesTheWreckInTheScene) {
    Fence(true, true);
    Sound(fence);
    player->RunFrames(1);
    EXPECT_TRUE(body->activeSelf());
    EXPECT_FALSE(crash->activeSelf());
    crashable->Hit(Hitter({0, 0, -2})->transform(), 1.0f, true);
    EXPECT_EQ(crashable->state, CrashableObjectState::DESTROY);
    EXPECT_FALSE(body->activeSelf());
    EXPECT_TRUE(crash->activeSelf());
    // A reference reads as null once its object is destroyed, where the raw pointer would dangle,
    // so survival is checked through it.
    const Engine::Ref<GameObject> ref(fence);
    player->RunFrames(200); // well past any animation time
    EXPECT_TRUE(ref != nullptr);
    EXPECT_TRUE(crash->activeSelf());
}

TEST_F(CrashableObjectTest, HitTwicePlaysItsSoundOnce) {
    Fence(true, true);
    // At 1000 samples a second this is a clip of 50 samples. It has to end before the second hit,
    // or a replay could not be told from the first sound still running.
    Engine::AudioSource* sound = Sound(fence, 0.05f);
    player->RunFrames(1);
    crashable->Hit(nullptr, 1.0f, true);
    EXPECT_TRUE(sound->isPlaying());
    RunUntil([&] { return !sound->isPlaying(); }, 60);
    ASSERT_FALSE(sound->isPlaying()) << "the clip did not end";
    crashable->Hit(nullptr, 1.0f, true);
    EXPECT_FALSE(sound->isPlaying()) << "played again on the second hit";
}

TEST_F(CrashableObjectTest, MissingModelsAndSoundAreSkipped) {
    struct Case {
        const char* name;
        bool body, crash;
    };
    const Case cases[] = {{"no body", false, true}, {"no wreck", true, false}, {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Fence(c.body, c.crash);
        player->RunFrames(1);
        // Only the authored models are switched; the others keep their authored activity.
        EXPECT_EQ(body->activeSelf(), c.body);
        EXPECT_EQ(crash->activeSelf(), !c.crash);
        crashable->Hit(nullptr, 1.0f, true);
        EXPECT_EQ(crashable->state, CrashableObjectState::DESTROY);
        // Both lines hold in every row: a linked model is switched by the hit, and an unlinked one
        // has had this activity since it was built.
        EXPECT_FALSE(body->activeSelf());
        EXPECT_TRUE(crash->activeSelf());
    }
}

TEST_F(CrashableObjectTest, AHitWithoutSoundOrBeforeStartStillCrashes) {
    Fence(true, true);
    Engine::AudioSource* sound = Sound(fence);
    // The object has not started yet, so the hit must switch the models without relying on
    // anything the start does.
    crashable->Hit(nullptr, 1.0f, false);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(body->activeSelf());
    EXPECT_TRUE(crash->activeSelf());
    player->RunFrames(2);
    // The start normally shows the body and hides the wreck; after an early hit it must leave them
    // as the hit set them.
    EXPECT_FALSE(body->activeSelf()) << "Start brought the body back";
    EXPECT_TRUE(crash->activeSelf());
}

} // namespace
