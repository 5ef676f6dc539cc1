// The pooled effect: what Init collects, start and stop (a stop clears, so the next start replays from the
// beginning), animators' "Start", following a moving object, sounds, and a copy of an initialised effect.
#include "battle/projectile/Particle.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/LogCapture.h"
#include "engine/math/Quaternion.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using Engine::AnimatorControllerParameterType;
using Engine::GameObject;
using Engine::ParticleSystem;
using Engine::Vector3;

namespace {

// Builds small effect hierarchies and keeps raw pointers to their parts, so tests can compare what
// the effect collected with what was really created. Tests build the objects, call Init on the
// effect, and then start, stop or play sounds. The fixture owns the audio clips, while the sources
// only point at them.
class ParticleEffect : public PlayerFixture {
protected:
    // The base goes first because the audio sources hold raw pointers to these clips; clearing the
    // clips earlier could leave a source pointing at freed memory during teardown.
    void TearDown() override {
        PlayerFixture::TearDown();
        clips.clear();
    }
    // The 5 s lifetime outlasts the half-second runs below, so particles vanish only when
    // something clears them. Nothing plays on awake, so a playing system was started by the test
    // or the effect.
    static ParticleSystem* System(GameObject* go) {
        auto* s = go->AddComponent<ParticleSystem>();
        s->emissionRate = 30.0f;
        s->startLifetimeMin = s->startLifetimeMax = 5.0f;
        s->playOnAwake = false;
        return s;
    }
    static GameObject* Child(GameObject* parent, const std::string& name) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    // An explosion: a system on the root, one on a child, one on an inactive grandchild, an animator with a
    // bool "Start" and one whose "Start" is a trigger.
    Game::Particle* Effect() {
        GameObject* root = GameObject::Create("Blast");
        systems.push_back(System(root));
        GameObject* smoke = Child(root, "Smoke");
        systems.push_back(System(smoke));
        GameObject* sparks = Child(smoke, "Sparks");
        systems.push_back(System(sparks));
        // Deactivated with its system already in place, so collecting only from active objects
        // would miss the third system.
        sparks->SetActive(false);
        starting = Child(root, "Flash")->AddComponent<Engine::Animator>();
        starting->AddParameter("Start", AnimatorControllerParameterType::Bool);
        other = Child(root, "Debris")->AddComponent<Engine::Animator>();
        other->AddParameter("Start", AnimatorControllerParameterType::Trigger);
        return root->AddComponent<Game::Particle>();
    }
    Engine::AudioSource* Sound(GameObject* go, const std::string& clip, float seconds = 1.0f) {
        // Each clip is held by its own pointer, so growing the vector never moves a clip that a
        // source already refers to.
        clips.push_back(std::make_unique<Engine::AudioClip>(clip, 1, 1000, static_cast<int>(seconds * 1000)));
        auto* source = go->AddComponent<Engine::AudioSource>();
        source->playOnAwake = false;
        source->clip = clips.back().get();
        return source;
    }
    // Takes particle count and clock of each system in the order of creation, so two runs can be
    // compared as a whole.
    std::vector<std::pair<int, float>> Snapshot() const {
        std::vector<std::pair<int, float>> s;
        for (const ParticleSystem* p : systems)
            s.emplace_back(p->particleCount(), p->time());
        return s;
    }

    // Filled by Effect() in the order root, Smoke, Sparks; tests rely on these indexes. Each
    // further call appends three more.
    std::vector<ParticleSystem*> systems;
    Engine::Animator* starting = nullptr;
    Engine::Animator* other = nullptr;
    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};

TEST_F(ParticleEffect, InitCollectsEverySystemAndAnimatorBelowAndStopsThem) {
    Game::Particle* effect = Effect();
    systems[0]->Play(true); // as a pooled effect left playing
    player->RunFrames(5);
    // Without live particles here, the zero counts after Init would prove nothing.
    ASSERT_GT(systems[0]->particleCount(), 0);
    // Init returns the system on the effect's own object and keeps the same one in mainParticle;
    // it returns null if that object has none, whatever the children hold.
    EXPECT_EQ(effect->Init(), systems[0]);
    EXPECT_EQ(effect->mainParticle.get(), systems[0]);
    ASSERT_EQ(effect->paticles.size(), 3u) << "the inactive grandchild's system belongs to it too";
    EXPECT_EQ(effect->animators.size(), 2u);
    for (const ParticleSystem* s : systems) {
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->particleCount(), 0);
    }
    // An effect whose own object has no system: no main one, the child's still collected.
    GameObject* holder = GameObject::Create("Holder");
    System(Child(holder, "Puff"));
    auto* bare = holder->AddComponent<Game::Particle>();
    EXPECT_EQ(bare->Init(), nullptr);
    EXPECT_EQ(bare->paticles.size(), 1u);
    // Nothing at all: nothing to start.
    auto* empty = GameObject::Create("Nothing")->AddComponent<Game::Particle>();
    EXPECT_EQ(empty->Init(), nullptr);
    // Both calls must be harmless with empty lists and no main system.
    empty->ParticleStart();
    empty->ParticleStop();
}

TEST_F(ParticleEffect, StopThenStartReplaysTheEffectFromTheBeginning) {
    Game::Particle* effect = Effect();
    // All three systems have to emit in this test, since the loop below requires particles from
    // each of them.
    systems[2]->gameObject()->SetActive(true);
    effect->Init();
    const Engine::LogCapture log;
    effect->ParticleStart();
    EXPECT_TRUE(starting->GetBool("Start"));
    player->RunFrames(30);
    const auto first = Snapshot();
    // Rules out a trivial match, where two empty snapshots would compare equal.
    for (const auto& [count, time] : first)
        ASSERT_GT(count, 0);

    effect->ParticleStop();
    for (const ParticleSystem* s : systems) {
        EXPECT_FALSE(s->isPlaying());
        EXPECT_EQ(s->particleCount(), 0) << "stopping leaves the old particles to live out their time";
    }
    EXPECT_FALSE(starting->GetBool("Start"));
    // Idle frames between stop and start: a clock that ran on while stopped, or was not reset,
    // would make the second snapshot differ.
    player->RunFrames(7);

    effect->ParticleStart();
    player->RunFrames(30);
    // Exact equality, floats included, so the replay has to repeat the same counts and times and
    // not merely come close.
    EXPECT_EQ(Snapshot(), first);
    // Covers the start, the stop and the restart. The Debris animator has a "Start" of the wrong
    // type, and setting it as a bool is expected to log a warning.
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << "the animator without a bool Start was touched";
}

TEST_F(ParticleEffect, FollowsAMovingObjectsPositionUntilItIsDestroyed) {
    Game::Particle* effect = Effect();
    effect->Init();
    GameObject* tank = GameObject::Create("Tank");
    // The turn of 90 degrees is there so that a copied rotation would be noticed.
    tank->transform()->SetPositionAndRotation({1, 2, 3}, Engine::Quaternion::Euler(0, 90, 0));
    effect->SetFollow(tank->transform());
    player->RunFrames(1);
    EXPECT_EQ(effect->transform()->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(effect->transform()->rotation(), Engine::Quaternion::identity) << "the rotation is not copied";
    tank->transform()->SetPosition({-4, 0, 9});
    player->RunFrames(1);
    EXPECT_EQ(effect->transform()->position(), (Vector3{-4, 0, 9}));

    Engine::Object::Destroy(tank);
    player->RunFrames(3);
    // The reference reads as null once the followed object is gone, and the effect stays at the
    // last position it copied.
    EXPECT_TRUE(effect->follow == nullptr);
    EXPECT_EQ(effect->transform()->position(), (Vector3{-4, 0, 9}));

    GameObject* next = GameObject::Create("Next");
    effect->SetFollow(next->transform());
    // Passing null before a frame runs cancels the follow. Next was never placed at (-4, 0, 9), so
    // an unchanged position shows it was not followed.
    effect->SetFollow(nullptr);
    player->RunFrames(1);
    EXPECT_EQ(effect->transform()->position(), (Vector3{-4, 0, 9}));
}

TEST_F(ParticleEffect, SoundsPlayByClipNameUnderTheProjectilesRules) {
    struct Case {
        const char* name;
        const char* play;
        bool interrupt, stopOther;
        bool boomPlaying, humPlaying;
        // True when the clock of "boom" is lower after the call than just before it.
        bool boomRestarted;
    };
    // Before each call "boom" has played 0.25 s and "hum" plays too.
    const Case cases[] = {
        {"a playing sound keeps playing", "boom", false, false, true, true, false},
        {"interrupt restarts it", "boom", true, false, true, true, true},
        {"stopOther stops the rest first", "boom", false, true, true, false, true},
        {"an unknown name does nothing", "bang", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        systems.clear();
        GameObject* go = GameObject::Create("Hit");
        Engine::AudioSource* boom = Sound(go, "boom");
        Engine::AudioSource* hum = Sound(go, "hum");
        Sound(Child(go, "Far"), "far"); // below the object: not one of its sounds
        auto* effect = go->AddComponent<Game::Particle>();
        effect->Init();
        // Unlike systems and animators, sounds are taken from the effect's own object only, which
        // leaves "far" out.
        ASSERT_EQ(effect->AudioSources.size(), 2u);
        // Init leaves the sources disabled; PlaySound enables the one it plays.
        EXPECT_FALSE(boom->enabled());
        EXPECT_EQ(effect->GetAudioSource("far"), nullptr);
        effect->PlaySound("boom", 0.5f, 1.0f, false, false, false);
        effect->PlaySound("hum", 1.0f, 1.0f, true, false, false);
        EXPECT_TRUE(boom->enabled());
        EXPECT_FLOAT_EQ(boom->volume(), 0.5f);
        player->RunFrames(15);
        const float played = boom->time();
        // After 15 frames the clock should be near 0.25 s. It has to be clearly above zero for a
        // smaller value later to mean a restart.
        ASSERT_GT(played, 0.2f);

        effect->PlaySound(c.play, 0.8f, 1.5f, false, c.interrupt, c.stopOther);
        EXPECT_EQ(boom->isPlaying(), c.boomPlaying);
        EXPECT_EQ(hum->isPlaying(), c.humPlaying);
        EXPECT_EQ(boom->time() < played, c.boomRestarted);
        if (std::string(c.play) == "boom") {
            // Expected in the first case too, so the new pitch applies even to a sound that simply
            // keeps playing.
            EXPECT_FLOAT_EQ(boom->pitch, 1.5f);
        }
    }
    // Stopping disables the sources.
    GameObject* go = GameObject::Create("Hit2");
    Engine::AudioSource* boom = Sound(go, "boom");
    Engine::AudioSource* hum = Sound(go, "hum");
    auto* effect = go->AddComponent<Game::Particle>();
    effect->Init();
    effect->PlaySound("boom", 1, 1, true, false, false);
    effect->PlaySound("hum", 1, 1, true, false, false);
    effect->StopSound("boom");
    EXPECT_FALSE(boom->isPlaying());
    EXPECT_FALSE(boom->enabled());
    EXPECT_TRUE(hum->isPlaying());
    // An unknown name is ignored, and "hum" is left for StopAllSounds to end.
    effect->StopSound("nothing");
    effect->StopAllSounds();
    EXPECT_FALSE(hum->isPlaying());
    EXPECT_FALSE(hum->enabled());
}

// Sounds are looked up by clip name, so a duplicate would be ambiguous and Init throws. The
// message counts the sources from 1: boom, other, boom gives components 1 and 3.
TEST_F(ParticleEffect, TwoSourcesOfOneClipNameFailNamingBoth) {
    GameObject* go = GameObject::Create("Double");
    Sound(go, "boom");
    Sound(go, "other");
    Sound(go, "boom");
    auto* effect = go->AddComponent<Game::Particle>();
    try {
        effect->Init();
        // Reached only if Init returns normally, so a missing error fails the test.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Double"), std::string::npos) << what;
        EXPECT_NE(what.find("'boom'"), std::string::npos) << what;
        EXPECT_NE(what.find("components 1 and 3"), std::string::npos) << what;
    }
}

TEST_F(ParticleEffect, ACopyOfAnInitialisedEffectStartsItsOwnSystems) {
    Game::Particle* effect = Effect();
    Sound(effect->gameObject(), "boom");
    effect->Init();
    // Copied after Init, and Init is not called on the copy, so its lists come from the copying.
    // They must point at the copy's own components, or starting the copy would play the original's
    // systems.
    Game::Particle* copy = GameObject::Instantiate(*effect);
    ASSERT_EQ(copy->paticles.size(), 3u);
    ASSERT_EQ(copy->animators.size(), 2u);
    ASSERT_EQ(copy->AudioSources.size(), 1u);
    EXPECT_EQ(copy->mainParticle->gameObject(), copy->gameObject());
    EXPECT_EQ(copy->AudioSources.at("boom")->gameObject(), copy->gameObject());
    copy->ParticleStart();
    // All three are expected to play, including the one on Sparks, whose object is still inactive
    // in this test.
    for (const auto& system : copy->paticles)
        EXPECT_TRUE(system->isPlaying());
    for (const ParticleSystem* s : systems)
        EXPECT_FALSE(s->isPlaying()) << "the original started";
}

} // namespace
