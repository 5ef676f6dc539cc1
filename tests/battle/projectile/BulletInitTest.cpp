// A shot's set-up: what Init collects, the particle switch, the named sounds, and copies of a set-up shot.
#include "BulletTestFixture.h"

#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Engine::GameObject;
using Engine::Vector3;
using Game::Bullet;

namespace {

// Builds a shot with effects on child objects and checks what Init gathers from them and how the
// particle and sound calls then act on it. Shell() returns before Init, so a test can first add
// audio sources with Sound and then run Init itself. Shell() also leaves pointers to the parts it
// made in the fixture, and the tests compare these with the shot's own lists. The last test copies
// a shot after Init and flies the copy without running Init on it.
class BulletInitTest : public BulletFixture {
protected:
    // The active flag is set before the object is returned, so components that a caller adds under
    // an inactive child go onto an object that is already inactive.
    static GameObject* Child(GameObject* parent, const std::string& name, bool active = true) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->SetActive(active);
        return go;
    }

    // A shot with an active smoke (and a spark below it), a hidden flame, a trail and a tracer.
    Bullet* Shell() {
        auto* root = GameObject::Create("shell");
        Bullet* shot = root->AddComponent<Bullet>();
        smoke = Child(root, "smoke")->AddComponent<Engine::ParticleSystem>();
        // Below the smoke, not the root, so that Init has to search deeper than the shot's direct
        // children.
        spark = Child(smoke->gameObject(), "spark")->AddComponent<Engine::ParticleSystem>();
        // Carries one effect of each kind. The list sizes checked after Init, two, one and one,
        // show that an inactive object contributes nothing.
        hidden = Child(root, "hidden", false);
        hidden->AddComponent<Engine::ParticleSystem>();
        hidden->AddComponent<Engine::TrailRenderer>();
        hidden->AddComponent<Engine::LineRenderer>();
        trail = Child(root, "trail")->AddComponent<Engine::TrailRenderer>();
        tracer = Child(root, "tracer")->AddComponent<Engine::LineRenderer>();
        tracer->SetPositionCount(2);
        return shot;
    }

    // These five point into the scene and own nothing. Each call of Shell() overwrites them, so
    // they describe the latest shell.
    Engine::ParticleSystem* smoke = nullptr;
    Engine::ParticleSystem* spark = nullptr;
    GameObject* hidden = nullptr;
    Engine::TrailRenderer* trail = nullptr;
    Engine::LineRenderer* tracer = nullptr;
};

TEST_F(BulletInitTest, InitCollectsTheActiveEffectsAndStopsTheParticles) {
    Bullet* shot = Shell();
    player->RunFrames(30); // the smoke plays on awake
    ASSERT_GT(smoke->particleCount(), 0);
    shot->Init();
    ASSERT_EQ(shot->PaticleSystems.size(), 2u);
    // The order matters here: the parent's system comes before the one nested below it.
    EXPECT_EQ(shot->PaticleSystems[0].get(), smoke);
    EXPECT_EQ(shot->PaticleSystems[1].get(), spark);
    ASSERT_EQ(shot->TrailRenders.size(), 1u);
    EXPECT_EQ(shot->TrailRenders[0].get(), trail);
    ASSERT_EQ(shot->LineRenderers.size(), 1u);
    EXPECT_EQ(shot->LineRenderers[0].get(), tracer);
    EXPECT_TRUE(smoke->isStopped()) << "stopped and cleared";
    EXPECT_TRUE(spark->isStopped());

    shot->SetParticleSystem(true);
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_TRUE(spark->isPlaying());
    // Particles have to be alive again before the switch-off, or the zero count below would prove
    // nothing.
    player->RunFrames(30);
    ASSERT_GT(smoke->particleCount(), 0);
    shot->SetParticleSystem(false);
    EXPECT_EQ(smoke->particleCount(), 0) << "live particles go at once";
    EXPECT_TRUE(smoke->isStopped());
    EXPECT_TRUE(spark->isStopped());

    // A collected system destroyed since is skipped.
    Engine::Object::DestroyImmediate(spark->gameObject());
    // The list still has an entry for the destroyed spark. Smoke stands before it, so besides
    // smoke playing, what counts is that the call gets past the dead entry without an error.
    shot->SetParticleSystem(true);
    EXPECT_TRUE(smoke->isPlaying());
}

TEST_F(BulletInitTest, SoundsAreTheOwnObjectsSourcesByClipNameDisabled) {
    Bullet* shot = Shell();
    Engine::AudioSource* fly = Sound(shot->gameObject(), "fly");
    Engine::AudioSource* boom = Sound(shot->gameObject(), "boom");
    Sound(shot->gameObject(), "", 1.0f);       // a clip without a name
    Sound(shot->gameObject(), "", 0.0f);       // no clip at all
    Sound(smoke->gameObject(), "child sound"); // not on the shot's own object
    shot->Init();
    // Of the five sources made above, only the two on the shot's own object with a named clip are
    // kept.
    ASSERT_EQ(shot->AudioSources.size(), 2u);
    EXPECT_EQ(shot->GetAudioSource("fly"), fly);
    EXPECT_EQ(shot->GetAudioSource("boom"), boom);
    EXPECT_EQ(shot->GetAudioSource("child sound"), nullptr);
    EXPECT_EQ(shot->GetAudioSource("none"), nullptr);
    // Init switches the sources off, and PlaySound enables the one it starts.
    EXPECT_FALSE(fly->enabled());
    EXPECT_FALSE(boom->enabled());
}

TEST_F(BulletInitTest, TwoSourcesOfOneClipNameAreAnErrorNamingBoth) {
    Bullet* shot = Shell();
    // One source before the duplicate pair and one after it show how far Init got when it threw.
    Sound(shot->gameObject(), "alpha");
    Sound(shot->gameObject(), "boom");
    Sound(shot->gameObject(), "boom");
    Engine::AudioSource* last = Sound(shot->gameObject(), "zulu");
    try {
        shot->Init();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("'shell'"), std::string::npos) << what;
        EXPECT_NE(what.find("'boom'"), std::string::npos) << what;
        // Component 0 is the transform, 1 the bullet: the sources are 2 to 5.
        EXPECT_NE(what.find("components 3 and 4"), std::string::npos) << what;
    }
    // The two entries are alpha and the first boom. Zulu comes after the duplicate, so it is
    // neither registered nor disabled.
    EXPECT_EQ(shot->AudioSources.size(), 2u) << "the set-up ended at the duplicate";
    EXPECT_EQ(shot->GetAudioSource("zulu"), nullptr);
    EXPECT_TRUE(last->enabled());
}

// After the name, the arguments are volume, pitch, loop, interrupt and stopOther. The steps build
// on each other: each call starts from the playing state the previous one left, so their order
// cannot be changed freely.
TEST_F(BulletInitTest, PlaySoundFollowsTheInterruptAndStopOtherRules) {
    Bullet* shot = Shell();
    Engine::AudioSource* fly = Sound(shot->gameObject(), "fly");
    Engine::AudioSource* boom = Sound(shot->gameObject(), "boom");
    shot->Init();

    shot->PlaySound("nothing", 1.0f, 1.0f, false, true, true);
    EXPECT_FALSE(fly->enabled()) << "an unknown name does nothing, stopOther included";

    shot->PlaySound("fly", 0.5f, 1.5f, true, false, false);
    EXPECT_TRUE(fly->enabled());
    EXPECT_TRUE(fly->isPlaying());
    EXPECT_EQ(fly->volume(), 0.5f);
    EXPECT_EQ(fly->pitch, 1.5f);
    EXPECT_TRUE(fly->loop);
    // Thirty frames are 0.6 s, well inside the 10 s clip, so the sound is still playing when it is
    // asked for again.
    player->RunFrames(30);
    const float playedFor = fly->time();
    ASSERT_GT(playedFor, 0.0f);

    shot->PlaySound("fly", 0.25f, 1.0f, false, false, false);
    // Exact equality holds because no frame runs between the two readings; only a restart could
    // change the time.
    EXPECT_EQ(fly->time(), playedFor) << "left playing without interrupt";
    EXPECT_EQ(fly->volume(), 0.25f) << "with the new settings";
    EXPECT_FALSE(fly->loop);
    shot->PlaySound("fly", 0.25f, 1.0f, false, true, false);
    EXPECT_EQ(fly->time(), 0.0f) << "restarted with interrupt";

    shot->PlaySound("boom", 1.0f, 1.0f, false, false, true);
    EXPECT_TRUE(boom->isPlaying());
    EXPECT_FALSE(fly->isPlaying()) << "stopOther";
    EXPECT_FALSE(fly->enabled());

    shot->StopSound("boom");
    EXPECT_FALSE(boom->isPlaying());
    EXPECT_FALSE(boom->enabled());
    // An unknown name must be ignored here as well; the check is that the call returns without an
    // error.
    shot->StopSound("nothing");

    // Neither call sets stopOther, so both sounds play together and StopAllSounds has two to stop.
    shot->PlaySound("fly", 1.0f, 1.0f, false, false, false);
    shot->PlaySound("boom", 1.0f, 1.0f, false, false, false);
    shot->StopAllSounds();
    EXPECT_FALSE(fly->isPlaying() || boom->isPlaying() || fly->enabled() || boom->enabled());
}

TEST_F(BulletInitTest, ACopyOfASetUpShotUsesItsOwnParts) {
    Bullet* shot = Shell();
    Sound(shot->gameObject(), "fly");
    shot->Init();
    int called = 0;
    // Always answers true and counts by reference, so a call made through the copy's handler shows
    // up in this same counter.
    shot->Callback = [&](Hits, std::int32_t) { return ++called > 0; };

    auto* copyGo = GameObject::Instantiate(*shot->gameObject());
    auto* copy = copyGo->GetComponent<Bullet>();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->PaticleSystems.size(), 2u);
    // The copied list must lead to the copy's own smoke. An entry still pointing at the original's
    // child would have the original as its parent.
    EXPECT_EQ(copy->PaticleSystems[0]->gameObject()->transform()->parent(), copyGo->transform());
    ASSERT_EQ(copy->LineRenderers.size(), 1u);
    EXPECT_NE(copy->LineRenderers[0].get(), tracer);
    EXPECT_EQ(copy->LineRenderers[0]->gameObject()->transform()->parent(), copyGo->transform());
    ASSERT_EQ(copy->TrailRenders.size(), 1u);
    EXPECT_NE(copy->TrailRenders[0].get(), trail);
    ASSERT_NE(copy->GetAudioSource("fly"), nullptr);
    EXPECT_EQ(copy->GetAudioSource("fly")->gameObject(), copyGo);
    // Init was not run on the copy, so the full-sized buffer has to come with the copying.
    EXPECT_EQ(copy->HitResults.size(), 20u);

    Plate("target", 1.5f);
    Fire(copy, Muzzle(), 50.0f, 0.0f);
    // Step 1 ends at 1 m, and step 2 casts from there to 2 m, meeting the face at 1.45 m: exactly
    // one call.
    player->RunFrames(2);
    EXPECT_EQ(called, 1) << "the copy keeps the handler";
    EXPECT_TRUE(copy->Hit);
}

} // namespace
