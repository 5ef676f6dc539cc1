/*
 * Tests the emitter component, which plays a clip from the manager's list at a given position and
 * calls back once when the requested duration has run out. The duration drives the callback, not
 * the end of the clip, so the tests count quarter-second frames. The emitter reaches the manager
 * through a static lookup that SetUp installs and TearDown clears.
 */
#include "audio/AudioSrc.h"
#include "AudioFixture.h"
#include "engine/scene/Transform.h"

#include <memory>

using namespace Engine;
using Game::AudioManager;
using Game::AudioSrc;

namespace {

// Global so that the lookup, a lambda without captures, can reach it. As a Ref it turns null when
// the manager is destroyed, which one row further down relies on.
Ref<AudioManager> g_manager;

class AudioSrcTest : public AudioFixture {
protected:
    void SetUp() override {
        // Must come first, since it creates the holder object that MakeWorld puts the manager on.
        AudioFixture::SetUp();
        MakeWorld();
        AudioSrc::SetManagerLookup([] { return g_manager.get(); });
    }
    void TearDown() override {
        // The lookup is static and would outlive this test, so it is cleared before the world is
        // torn down.
        AudioSrc::SetManagerLookup(nullptr);
        g_manager = nullptr;
        AudioFixture::TearDown();
    }
    // Called again after each restart, replacing the speaker and emitter pointers. It does not
    // reset the callback counter, so the table tests do that themselves. The speaker is never
    // handed to the emitter, which has to find the source on its own object.
    void MakeWorld() {
        g_manager = Manager();
        g_manager->AudioClips = {Clip("boom", 10.0f), Clip("tick", 0.25f)};
        GameObject* go = GameObject::Create("Emitter");
        speaker = go->AddComponent<AudioSource>();
        speaker->playOnAwake = false;
        emitter = go->AddComponent<AudioSrc>();
        emitter->Init([this] { ++overs; });
    }
    void Play(const char* clip, float duration, bool interrupt = false) {
        emitter->PlaySound(clip, duration, 0.5f, 1.25f, false, interrupt, 1.0f, 2.0f, 3.0f, 40.0f);
    }

public:
    AudioSource* speaker = nullptr;
    AudioSrc* emitter = nullptr;
    int overs = 0;
};

// Half a second is two frames, so one frame passes without the callback and the second brings it.
// The "tick" clip ends after 0.25 s, yet its callback waits for the full second, in frame 4. A
// duration of zero or below plays the sound without ever calling back.
TEST_F(AudioSrcTest, TheCallbackComesOnceWhenTheDurationRunsOut) {
    struct Row {
        const char* name;
        const char* clip;
        float duration, timeScale;
        int framesBefore; // frames without the callback; -1: it never comes
    };
    // Quarter-second frames.
    const Row rows[] = {
        {"half a second of a ten-second clip", "boom", 0.5f, 1.0f, 1},
        {"longer than its short clip", "tick", 1.0f, 1.0f, 3},
        {"negative duration", "boom", -1.0f, 1.0f, -1},
        {"zero duration", "boom", 0.0f, 1.0f, -1},
        {"time scale 0 holds it", "boom", 0.5f, 0.0f, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        holder = GameObject::Create("AudioManager");
        MakeWorld();
        overs = 0;
        Time::SetTimeScale(row.timeScale);
        Play(row.clip, row.duration);
        EXPECT_TRUE(speaker->isPlaying());
        // A negative duration is stored as 0, which means that nothing is being timed.
        EXPECT_EQ(std::max(row.duration, 0.0f), emitter->duration);
        if (row.framesBefore >= 0) {
            player->RunFrames(row.framesBefore);
            EXPECT_EQ(0, overs);
            player->RunFrame();
            EXPECT_EQ(1, overs);
            EXPECT_EQ(0.0f, emitter->duration);
            EXPECT_EQ(0.0f, emitter->time);
        }
        // Two more seconds would reveal a callback that repeats or comes late.
        player->RunFrames(8);
        EXPECT_EQ(row.framesBefore >= 0 ? 1 : 0, overs);
        Time::SetTimeScale(1.0f);
    }
}

TEST_F(AudioSrcTest, PlaySoundPlacesAndSetsUpTheSource) {
    // StopSound leaves the source disabled, so PlaySound has to enable it again or nothing would
    // be heard after a stop.
    speaker->SetEnabled(false);
    Play("boom", 1.0f);
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), emitter->transform()->position());
    EXPECT_TRUE(speaker->enabled());
    EXPECT_EQ("boom", speaker->clip->name());
    EXPECT_FLOAT_EQ(0.5f, speaker->volume());
    EXPECT_EQ(1.25f, speaker->pitch);
    EXPECT_EQ(40.0f, speaker->maxDistance);
    EXPECT_TRUE(speaker->isPlaying());
}

// The second call resets the elapsed time to 0 and sets the duration to 1 s in both cases, so the
// callback comes four frames later and not at the original half second.
TEST_F(AudioSrcTest, APlayingEmitterRestartsOnlyWithInterruptButTakesTheNewTiming) {
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "no interrupt");
        Restart(options);
        holder = GameObject::Create("AudioManager");
        MakeWorld();
        overs = 0;
        Play("boom", 0.5f);
        player->RunFrame();
        Play("boom", 1.0f, interrupt);
        EXPECT_EQ(interrupt, speaker->time() == 0.0f);
        EXPECT_EQ(0.0f, emitter->time);
        player->RunFrames(3);
        EXPECT_EQ(0, overs);
        player->RunFrame();
        EXPECT_EQ(1, overs);
    }
}

// A call that cannot play must change nothing: the emitter stays at the origin and no duration is
// stored, so no callback is pending either.
TEST_F(AudioSrcTest, NothingPlaysWithoutClipManagerOrSource) {
    struct Row {
        const char* name;
        void (*prepare)(AudioSrcTest&);
        const char* clip;
    };
    const Row rows[] = {
        {"clip not in the list", [](AudioSrcTest&) {}, "missing"},
        {"no manager yet", [](AudioSrcTest&) { AudioSrc::SetManagerLookup(nullptr); }, "boom"},
        {"manager destroyed", [](AudioSrcTest&) { Object::DestroyImmediate(g_manager->gameObject()); },
         "boom"},
        {"emitter without source", [](AudioSrcTest& t) { Object::DestroyImmediate(t.speaker); }, "boom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        holder = GameObject::Create("AudioManager");
        MakeWorld();
        // An earlier row may have cleared the lookup, so it is installed again for each row.
        AudioSrc::SetManagerLookup([] { return g_manager.get(); });
        Ref<AudioSource> speakerRef = speaker;
        row.prepare(*this);
        Play(row.clip, 0.5f);
        EXPECT_EQ(Vector3(), emitter->transform()->position());
        EXPECT_EQ(0.0f, emitter->duration);
        if (speakerRef) {
            EXPECT_FALSE(speakerRef->isPlaying());
        }
        // Stopping has to cope with a missing source too, as in the last row.
        emitter->StopSound();
    }
}

// StopSound does not touch the timing, so the callback still arrives after the half second.
TEST_F(AudioSrcTest, StopSoundSilencesButTheCallbackStillComes) {
    Play("boom", 0.5f);
    emitter->StopSound();
    EXPECT_FALSE(speaker->isPlaying());
    EXPECT_FALSE(speaker->enabled());
    player->RunFrames(2);
    EXPECT_EQ(1, overs);
}

TEST_F(AudioSrcTest, TheCallbackMayPlayAgainOrDestroyTheEmitter) {
    int calls = 0;
    // The first call starts a new sound from inside the callback. The emitter must clear its
    // timing before calling, or it would wipe the new 0.25 s. The second call destroys the
    // emitter, which therefore must not use its own members afterwards.
    emitter->Init([&] {
        if (++calls == 1)
            Play("boom", 0.25f);
        else
            Object::DestroyImmediate(emitter->gameObject());
    });
    Ref<AudioSrc> handle = emitter;
    Play("boom", 0.5f);
    player->RunFrames(2);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(0.25f, handle->duration);
    player->RunFrame();
    EXPECT_EQ(2, calls);
    EXPECT_EQ(nullptr, handle);
    player->RunFrames(2);
    EXPECT_EQ(2, calls);
}

TEST_F(AudioSrcTest, ADestroyedEmitterDropsItsCallback) {
    auto token = std::make_shared<int>(0);
    emitter->Init([token] {});
    // One count is the local pointer and the other the copy captured in the callback, so a later
    // count of 1 proves that the callback was released.
    ASSERT_EQ(2, token.use_count());
    Play("boom", 0.5f);
    Object::DestroyImmediate(emitter->gameObject());
    EXPECT_EQ(1, token.use_count());
}

// The copy is made while the original is being timed. It must end up with the source on its own
// object and an empty callback, leaving the count at 1.
TEST_F(AudioSrcTest, ACopyUsesItsOwnSourceAndHasNoCallback) {
    Play("boom", 0.5f);
    GameObject* copy = GameObject::Instantiate(*emitter->gameObject());
    auto* other = copy->GetComponent<AudioSrc>();
    EXPECT_EQ(copy->GetComponent<AudioSource>(), other->source);
    EXPECT_FALSE(other->overcallback);
    player->RunFrames(2);
    EXPECT_EQ(1, overs);
}

} // namespace
