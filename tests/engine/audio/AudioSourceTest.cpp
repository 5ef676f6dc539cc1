/*
 * Checks when an audio source counts as playing and where its play position stands, by running the
 * player for a set number of frames at 60 per second. The helpers make short clips and sources
 * that start only on Play, so time can be worked out from the frame count. Further tests cover
 * pausing, disabling, missing or destroyed clips, and several sources on one object.
 */
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioListener.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <memory>
#include <vector>

using namespace Engine;

namespace {

using AudioSourceTest = PlayerFixture;

// Clips as an archive would own them: 1000 samples a second.
AudioClip* Clip(float seconds) {
    // Keeps each clip until the program ends, as a source does not own its clip. The clips are
    // held by pointer, so their addresses stay the same when the vector grows.
    static std::vector<std::unique_ptr<AudioClip>> clips;
    // The last argument is the length in samples: 0.5 s gives 500.
    clips.push_back(std::make_unique<AudioClip>("click", 1, 1000, static_cast<int>(seconds * 1000)));
    return clips.back().get();
}

AudioSource* MakeSource(float clipLength, bool loop) {
    auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    // Off, so that playback begins only when a test calls Play.
    source->playOnAwake = false;
    source->clip = Clip(clipLength);
    source->loop = loop;
    return source;
}

TEST_F(AudioSourceTest, StopsAtTheClipsEndUnlessLooping) {
    // At double pitch 15 frames last 0.25 s but use up 0.5 s of the clip. With a time scale of 0
    // the clip still ends in frame 30, so playback follows real time and not game time.
    struct Row {
        const char* name;
        bool loop;
        float pitch, timeScale;
        int frames;
        bool playing;
    };
    // A 0.5 s clip at 60 frames per second ends in frame 30.
    const Row rows[] = {
        {"before the end", false, 1.0f, 1.0f, 29, true},
        {"at the end", false, 1.0f, 1.0f, 30, false},
        {"looping goes on", true, 1.0f, 1.0f, 90, true},
        {"double pitch ends in half", false, 2.0f, 1.0f, 15, false},
        {"time scale does not matter", false, 1.0f, 0.0f, 30, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new player for each row, so no source or time is carried over.
        Restart(options);
        Time::SetTimeScale(row.timeScale);
        AudioSource* source = MakeSource(0.5f, row.loop);
        source->pitch = row.pitch;
        source->Play();
        player->RunFrames(row.frames);
        EXPECT_EQ(row.playing, source->isPlaying());
        Time::SetTimeScale(1.0f);
    }
}

TEST_F(AudioSourceTest, LoopingWrapsThePlayPosition) {
    AudioSource* source = MakeSource(0.5f, true);
    source->Play();
    player->RunFrames(45); // 0.75 s
    // 0.75 s into a clip of 0.5 s is 0.25 s into the second round.
    EXPECT_NEAR(0.25f, source->time(), 1e-3f);
}

TEST_F(AudioSourceTest, PauseDisableAndListenerPause) {
    AudioSource* source = MakeSource(0.5f, false);
    source->Play();
    player->RunFrames(10);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    // 60 frames are far longer than the rest of the clip, so the position can only stay at 10
    // frames if the pause really stops it.
    player->RunFrames(60);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(10.0f / 60.0f, source->time(), 1e-4f);

    // The same for a pause of all sound: one second passes, yet the source still has its remaining
    // 0.33 s to play.
    AudioListener::SetPause(true);
    player->RunFrames(60);
    AudioListener::SetPause(false);
    EXPECT_TRUE(source->isPlaying());

    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    source->playOnAwake = true;
    source->SetEnabled(true);
    EXPECT_TRUE(source->isPlaying()) << "play on awake when enabled again";
    // Enabling starts the clip from the beginning instead of resuming.
    EXPECT_EQ(0.0f, source->time());
}

TEST_F(AudioSourceTest, NoClipNothingPlays) {
    AudioSource* source = MakeSource(1.0f, false);
    source->clip = nullptr;
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    // Volumes above 1 are cut to 1.
    source->SetVolume(3.0f);
    EXPECT_EQ(1.0f, source->volume());
    EXPECT_THROW(source->SetTime(0.5f), std::invalid_argument);
}

TEST_F(AudioSourceTest, AnUnloadedClipStopsItsSource) {
    AudioSource* source = MakeSource(1.0f, true);
    // Owned by the test instead of Clip(), so it can be destroyed while in use.
    auto clip = std::make_unique<AudioClip>("gone", 1, 1000, 1000);
    source->clip = clip.get();
    source->Play();
    source->PlayOneShot(clip.get());
    EXPECT_EQ(1, source->oneShotsPlaying());
    clip.reset();
    // True at once, before any frame runs; the one-shot is checked after the next frame.
    EXPECT_FALSE(source->isPlaying());
    player->RunFrame();
    EXPECT_EQ(0, source->oneShotsPlaying());
}

TEST_F(AudioSourceTest, SourcesAreAddedAndRemovedAtRunTime) {
    GameObject* go = GameObject::Create("Emitter");
    go->AddComponent<AudioSource>();
    AudioSource* second = go->AddComponent<AudioSource>();
    std::vector<AudioSource*> found;
    go->GetComponents(found);
    EXPECT_EQ(2u, found.size());
    Object::DestroyImmediate(second);
    found.clear();
    go->GetComponents(found);
    EXPECT_EQ(1u, found.size());
}

} // namespace
