// Reverse playback: each frame the systems are re-simulated from their start to an earlier moment, from
// startTime back to 0, the same particles every time; before the start they stay empty (the engine refuses
// to simulate a negative time).
#include "battle/projectile/ParticleSystemReverseSimulationSuperSimple.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Engine::GameObject;
using Engine::ParticleSystem;
using Reverse = Game::ParticleSystemReverseSimulationSuperSimple;

namespace {

class ReversePlayback : public PlayerFixture {
protected:
    // 10 particles a second that outlive the effect, so a system at time t holds floor(10 t) of them.
    static ParticleSystem* System(GameObject* go, float rate = 10.0f) {
        auto* s = go->AddComponent<ParticleSystem>();
        s->playOnAwake = false;
        s->emissionRate = rate;
        s->startLifetimeMin = s->startLifetimeMax = 5.0f;
        return s;
    }
    // A root system with one child system; the reverse player is added last, so it finds both.
    Reverse* Effect(float startTime = 2.0f) {
        root = GameObject::Create("Implode");
        rootSystem = System(root);
        GameObject* child = GameObject::Create("Ring");
        child->transform()->SetParent(root->transform(), false);
        childSystem = System(child, 20.0f);
        root->SetActive(false);
        auto* reverse = root->AddComponent<Reverse>();
        reverse->startTime = startTime;
        root->SetActive(true);
        return reverse;
    }
    GameObject* root = nullptr;
    ParticleSystem* rootSystem = nullptr;
    ParticleSystem* childSystem = nullptr;
};

TEST_F(ReversePlayback, PlaysFromStartTimeBackToTheStartAndThenStaysEmpty) {
    const Engine::LogCapture log;
    Reverse* reverse = Effect();
    ASSERT_EQ(reverse->particleSystems.size(), 2u);
    EXPECT_EQ(reverse->particleSystems[0].get(), rootSystem) << "the root first";
    EXPECT_NEAR(rootSystem->particleCount(), 20, 1) << "advanced by startTime when enabled";
    int last = rootSystem->particleCount();
    const float dt = 1.0f / 60.0f;
    for (int frame = 1; frame <= 180; ++frame) {
        player->RunFrame();
        const float t = 2.0f - frame * dt;
        const int expected = t > 0 ? static_cast<int>(std::floor(t * 10.0f + 1e-3f)) : 0;
        ASSERT_NEAR(rootSystem->particleCount(), expected, 1) << "frame " << frame;
        ASSERT_NEAR(childSystem->particleCount(), t > 0 ? t * 20.0f : 0.0f, 1.5f) << "frame " << frame;
        ASSERT_LE(rootSystem->particleCount(), last) << "frame " << frame;
        last = rootSystem->particleCount();
    }
    EXPECT_EQ(rootSystem->particleCount(), 0);
    EXPECT_EQ(childSystem->particleCount(), 0);
    EXPECT_NEAR(reverse->simulationTimes[0], -3.0f, 1e-3f);
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << "a negative time reached the simulation";
}

TEST_F(ReversePlayback, EveryReplayDrawsTheSameParticlesAndTheSeedSettingIsKept) {
    // Two identical effects with random lifetimes and automatic seeds: played back, they must agree frame by
    // frame, which only a fixed seed gives.
    std::vector<ParticleSystem*> a, b;
    for (std::vector<ParticleSystem*>* side : {&a, &b}) {
        Effect(3.0f);
        for (ParticleSystem* s : {rootSystem, childSystem}) {
            s->startLifetimeMin = 0.1f;
            s->startLifetimeMax = 2.5f;
            s->randomSeed = 7;
            side->push_back(s);
        }
    }
    for (int frame = 1; frame <= 120; ++frame) {
        player->RunFrame();
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i]->particleCount(), b[i]->particleCount()) << "frame " << frame << " system " << i;
            ASSERT_TRUE(a[i]->useAutoRandomSeed) << "the automatic seed was not restored";
        }
    }
}

TEST_F(ReversePlayback, TimesTheSimulationRefusesLeaveTheSystemsEmptyWithoutAnError) {
    struct Case {
        const char* name;
        float startTime;
        float scale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{"negative start time", -1.0f, 1.0f},
                          {"infinite start time", inf, 1.0f},
                          {"start time that is no number", nan, 1.0f},
                          {"speed scale that is no number", 2.0f, nan},
                          {"infinite speed scale", 2.0f, inf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        const Engine::LogCapture log;
        Reverse* reverse = Effect(c.startTime);
        reverse->simulationSpeedScale = c.scale;
        player->RunFrames(3);
        EXPECT_EQ(rootSystem->particleCount(), 0);
        EXPECT_EQ(childSystem->particleCount(), 0);
        EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
    }
}

TEST_F(ReversePlayback, ReEnablingRestartsFromStartTimeAtTheSpeedsGiven) {
    Reverse* reverse = Effect();
    reverse->simulationSpeedScale = 2.0f; // back to the start in 1 s
    player->RunFrames(70);
    EXPECT_EQ(rootSystem->particleCount(), 0);
    reverse->SetEnabled(false);
    reverse->SetEnabled(true);
    EXPECT_NEAR(rootSystem->particleCount(), 20, 1);
    EXPECT_EQ(reverse->simulationTimes[0], 0.0f);
    player->RunFrames(30); // half a second at twice the speed
    EXPECT_NEAR(rootSystem->particleCount(), 10, 1);

    // A system on unscaled time rewinds while the game is paused; a scaled one holds.
    rootSystem->useUnscaledTime = true;
    Engine::Time::SetTimeScale(0.0f);
    const float scaledBefore = reverse->simulationTimes[1];
    player->RunFrames(15);
    Engine::Time::SetTimeScale(1.0f);
    EXPECT_EQ(reverse->simulationTimes[1], scaledBefore);
    EXPECT_NEAR(reverse->simulationTimes[0], -1.5f, 1e-3f);
    EXPECT_NEAR(rootSystem->particleCount(), 5, 1) << "at 0.5 s of the effect";
}

TEST_F(ReversePlayback, ASystemDestroyedMidwayIsSkipped) {
    Reverse* reverse = Effect();
    player->RunFrames(5);
    Engine::Object::DestroyImmediate(childSystem->gameObject());
    player->RunFrames(5);
    EXPECT_TRUE(reverse->particleSystems[1] == nullptr);
    EXPECT_NEAR(rootSystem->particleCount(), static_cast<int>(10 * (2.0f - 10.0f / 60.0f)), 1);
}

} // namespace
