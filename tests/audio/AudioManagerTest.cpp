/*
 * Drives the audio manager through quarter-second frames and compares volume, playing state and
 * running fades after them. Where sources are needed, they go on the holder object before the
 * manager is added, because that is when they are registered. Table tests restart the player for
 * each row and build holder, source and manager again, so no row inherits another row's fades.
 */
#include "AudioFixture.h"
#include "engine/core/LogCapture.h"

#include <functional>
#include <string>
#include <vector>

using namespace Engine;
using Game::AudioManager;

namespace {

using AudioManagerTest = AudioFixture;

// Of the five sources only two are registered. The source without a clip is left out, and the
// second "music" is refused with a warning, so the first keeps the name. Names are listed in the
// order the sources were added, not alphabetically.
TEST_F(AudioManagerTest, RegistersItsObjectsSourcesByClipNameOnce) {
    LogCapture log;
    AudioSource* music = Sound("music");
    Sound(nullptr);
    Sound("");
    AudioSource* click = Sound("click");
    AudioSource* second = Sound("music");
    AudioManager* manager = Manager();

    EXPECT_EQ((std::vector<std::string>{"music", "click"}), manager->GetAudioNames());
    EXPECT_EQ(music, manager->GetAudioSource("music")->source);
    EXPECT_EQ(click, manager->GetAudioSource("click")->source);
    EXPECT_TRUE(log.Contains("music", LogLevel::Warning));
    EXPECT_EQ(nullptr, manager->GetAudioSource("missing"));
    const auto config = manager->GetAudioSource("click");
    // A sound that was never faded holds zero in its four fade values, checked here through their
    // sum.
    EXPECT_EQ(0.0f, config->fromvolume + config->tovolume + config->lerp + config->lerptime);

    // Registration runs once; the source left out is untouched by the name.
    manager->Awake();
    EXPECT_EQ(2u, manager->GetAudioNames().size());
    // After the name come volume, pitch, loop, interrupt, stop others and the fade time in
    // seconds. A fade time of 0 sets the volume at once.
    manager->PlaySound("music", 0.5f, 1.0f, false, false, false, 0.0f);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(second->isPlaying());
}

// Each row starts one sound in a given condition, performs one action and then lists the volume
// expected after every frame. The frame that reaches the target still lists the fade. The frame
// after it drops the entry and, for a fade to 0, stops the sound, so a StopSound over one second
// is silent after frame 4 but stops playing in frame 5.
TEST_F(AudioManagerTest, FadesFollowGameTime) {
    struct Row {
        const char* name;
        float startVolume;
        bool startPlaying;
        std::function<void(AudioManager&)> act;
        float immediate;
        std::vector<float> volumes; // after each frame
        int fadingFrames;           // a fade is listed after frames 1..fadingFrames
        bool playingDuring, playingAfter;
    };
    // Volumes move in a straight line: from 0.2 to 1.0 in two seconds is 0.8 * 0.25 / 2 = 0.1 a
    // frame, done in 8 frames. A target of 1.5 is cut to 1 before the steps are worked out: from
    // 0.5 each frame adds 0.125, where an uncut target would add 0.25.
    const Row rows[] = {
        {"PlaySound fades in over two seconds",
         0.2f,
         false,
         [](AudioManager& m) { m.PlaySound("music", 1.0f, 1.0f, false, false, false, 2.0f); },
         0.2f,
         {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f},
         8,
         true,
         true},
        {"StopSound fades out and stops at 0",
         0.8f,
         true,
         [](AudioManager& m) { m.StopSound("music", 1.0f); },
         0.8f,
         {0.6f, 0.4f, 0.2f, 0.0f, 0.0f},
         4,
         true,
         false},
        {"AudioSetting fades without playing",
         1.0f,
         false,
         [](AudioManager& m) { m.AudioSetting("music", 0.5f, 1.5f, true, true, 1.0f); },
         1.0f,
         {0.875f, 0.75f, 0.625f, 0.5f, 0.5f},
         4,
         false,
         false},
        {"a volume set at once ends a running fade",
         0.8f,
         true,
         [](AudioManager& m) {
             // The second call must drop the fade the first one has just listed, or the next
             // frames would pull the volume down from 0.5 and stop the music. The sound is already
             // playing and not interrupted, yet the new volume still applies.
             m.StopSound("music", 1.0f);
             m.PlaySound("music", 0.5f, 1.0f, false, false, false, 0.0f);
         },
         0.5f,
         {0.5f, 0.5f},
         0,
         true,
         true},
        {"a target above 1 ends at 1",
         0.5f,
         false,
         [](AudioManager& m) { m.PlaySound("music", 1.5f, 1.0f, false, false, false, 1.0f); },
         0.5f,
         {0.625f, 0.75f, 0.875f, 1.0f, 1.0f},
         4,
         true,
         true},
        {"time scale 0 holds the fade",
         0.2f,
         false,
         [](AudioManager& m) {
             // With the scale at 0 no game time passes, so the fade neither moves nor ends and
             // stays listed in all three frames. The sound itself still starts.
             Time::SetTimeScale(0.0f);
             m.PlaySound("music", 1.0f, 1.0f, false, false, false, 2.0f);
         },
         0.2f,
         {0.2f, 0.2f, 0.2f},
         3,
         true,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Time::SetTimeScale(1.0f);
        holder = GameObject::Create("AudioManager");
        AudioSource* music = Sound("music", row.startVolume);
        AudioManager* manager = Manager();
        // Started directly on the source, so the manager has no fade of its own before the row
        // acts.
        if (row.startPlaying) music->Play();
        row.act(*manager);
        // Starting a fade leaves the volume alone until the next frame. Only the row with a fade
        // time of 0 changes it here.
        EXPECT_FLOAT_EQ(row.immediate, music->volume());
        for (std::size_t i = 0; i < row.volumes.size(); ++i) {
            const int frame = static_cast<int>(i) + 1;
            SCOPED_TRACE("frame " + std::to_string(frame));
            player->RunFrame();
            EXPECT_NEAR(row.volumes[i], music->volume(), 1e-5f);
            EXPECT_EQ(frame <= row.fadingFrames, manager->IsFading("music"));
            EXPECT_EQ(frame <= row.fadingFrames ? row.playingDuring : row.playingAfter, music->isPlaying());
        }
        Time::SetTimeScale(1.0f);
    }
}

// A sound has one fade at a time, and a new one starts from the volume reached so far. Two frames
// of the fade-in lift 0.2 to 0.4, so fading out over one second takes 0.1 a frame. If the first
// fade kept running as well, the two would fight over the volume.
TEST_F(AudioManagerTest, ASecondFadeOfASoundTakesOverTheFirst) {
    AudioSource* music = Sound("music", 0.2f);
    AudioManager* manager = Manager();
    manager->PlaySound("music", 1.0f, 1.0f, false, false, false, 2.0f);
    player->RunFrames(2);
    ASSERT_NEAR(0.4f, music->volume(), 1e-5f);
    manager->StopSound("music", 1.0f);
    const auto config = manager->GetAudioSource("music");
    EXPECT_FLOAT_EQ(0.4f, config->fromvolume);
    EXPECT_EQ(0.0f, config->tovolume);
    const float expected[] = {0.3f, 0.2f, 0.1f, 0.0f};
    for (float volume : expected) {
        player->RunFrame();
        EXPECT_NEAR(volume, music->volume(), 1e-5f);
    }
    // The volume is already 0, but it takes this further frame to drop the fade and stop the
    // music.
    player->RunFrame();
    EXPECT_FALSE(manager->IsFading("music"));
    EXPECT_FALSE(music->isPlaying());
}

// Without interrupt, a call on a playing sound updates its settings but neither rewinds it nor
// starts the fade.
TEST_F(AudioManagerTest, InterruptRestartsAPlayingSoundOnly) {
    struct Row {
        const char* name;
        bool playing, interrupt;
        bool restarted;
    };
    const Row rows[] = {
        {"playing, no interrupt: keeps going", true, false, false},
        {"playing, interrupt: starts over", true, true, true},
        {"idle: starts", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        holder = GameObject::Create("AudioManager");
        AudioSource* music = Sound("music", 0.2f);
        AudioManager* manager = Manager();
        if (row.playing) {
            music->Play();
            // Four frames put the playback position at 1.0 s, well inside the ten-second clip, so
            // a position of 0 further down can only come from a restart.
            player->RunFrames(4);
            ASSERT_FLOAT_EQ(1.0f, music->time());
        }
        manager->PlaySound("music", 1.0f, 2.0f, true, row.interrupt, false, 2.0f);
        EXPECT_TRUE(music->isPlaying());
        EXPECT_EQ(row.restarted, music->time() == 0.0f);
        // Pitch, loop and the fade values are set either way; the fade runs only when it played.
        EXPECT_EQ(2.0f, music->pitch);
        EXPECT_TRUE(music->loop);
        // The target is stored even when no fade runs, so it can differ from the volume the sound
        // is heading for.
        EXPECT_EQ(1.0f, manager->GetAudioSource("music")->tovolume);
        EXPECT_EQ(row.restarted, manager->IsFading("music"));
        player->RunFrame();
        // A running fade gives 0.2 + 0.8 * 0.25 / 2 = 0.3 after one frame. Without it the volume
        // stays at 0.2.
        EXPECT_NEAR(row.restarted ? 0.3f : 0.2f, music->volume(), 1e-5f);
    }
}

// Stopping the others silences the sources but leaves the list of fades alone, so a sound can be
// listed as fading while it no longer plays.
TEST_F(AudioManagerTest, StopOtherStopsEverySoundAtOnceIncludingFadingOnes) {
    AudioSource* music = Sound("music");
    AudioSource* wind = Sound("wind", 0.8f);
    AudioSource* click = Sound("click");
    AudioManager* manager = Manager();
    music->Play();
    wind->Play();
    manager->StopSound("wind", 1.0f);
    player->RunFrame();
    ASSERT_TRUE(wind->isPlaying());

    // The sound being started must survive its own request to stop the others.
    manager->PlaySound("click", 1.0f, 1.0f, false, false, true, 0.0f);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FALSE(wind->isPlaying());
    EXPECT_TRUE(click->isPlaying());
    // The stopped sound's fade goes on and ends as it would have.
    EXPECT_TRUE(manager->IsFading("wind"));
    // The wind fade ran for one frame before. Three of these frames bring it from 0.6 to 0 and the
    // fourth drops it.
    player->RunFrames(4);
    EXPECT_FALSE(manager->IsFading("wind"));
    EXPECT_EQ(0.0f, wind->volume());
    EXPECT_FALSE(wind->isPlaying());
    EXPECT_TRUE(click->isPlaying());
}

// A fade must end quietly when its source disappears, whether the manager removed the source or
// something else destroyed it without telling the manager.
TEST_F(AudioManagerTest, ASoundGoneWhileFadingLeavesTheFade) {
    struct Row {
        const char* name;
        std::function<void(AudioManager&, AudioSource*)> remove;
    };
    const Row rows[] = {
        {"RemoveAudioSource",
         [](AudioManager& m, AudioSource*) { EXPECT_TRUE(m.RemoveAudioSource("music")); }},
        {"DestroyAll", [](AudioManager& m, AudioSource*) { m.DestroyAll(); }},
        {"destroyed from outside", [](AudioManager&, AudioSource* s) { Object::DestroyImmediate(s); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        holder = GameObject::Create("AudioManager");
        // A Ref compares equal to null once its object is destroyed, which a raw pointer could not
        // show. The checks after the removal depend on that.
        Ref<AudioSource> music = Sound("music", 0.2f);
        AudioManager* manager = Manager();
        manager->PlaySound("music", 1.0f, 1.0f, false, false, false, 2.0f);
        // One frame of fading first, so the removal hits a fade that is under way.
        player->RunFrame();
        row.remove(*manager, music.get());
        player->RunFrames(2);
        EXPECT_EQ(nullptr, music);
        EXPECT_FALSE(manager->IsFading("music"));
        // Every operation now ignores the name.
        EXPECT_FALSE(manager->RemoveAudioSource("music"));
        // Interrupt, stop others and a fade time are all requested, and still no fade may be
        // listed for a name that is gone.
        manager->PlaySound("music", 1.0f, 1.0f, false, true, true, 1.0f);
        manager->StopSound("music", 1.0f);
        manager->AudioSetting("music", 1.0f, 1.0f, false, false, 1.0f);
        EXPECT_FALSE(manager->IsFading("music"));
    }
}

// Both calls stop the sound and forget its name at once, while the source component itself goes
// away by the end of the next frame.
TEST_F(AudioManagerTest, RemoveAndDestroyAllStopAndDestroyTheSources) {
    Ref<AudioSource> music = Sound("music");
    Ref<AudioSource> click = Sound("click");
    AudioManager* manager = Manager();
    music->Play();
    click->Play();

    EXPECT_TRUE(manager->RemoveAudioSource("music"));
    // The source can still be asked here because its destruction has not been carried out yet. The
    // handles are compared with null only after the frame below.
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ((std::vector<std::string>{"click"}), manager->GetAudioNames());
    EXPECT_FALSE(manager->RemoveAudioSource("music"));

    manager->DestroyAll();
    EXPECT_FALSE(click->isPlaying());
    EXPECT_TRUE(manager->GetAudioNames().empty());
    player->RunFrame();
    EXPECT_EQ(nullptr, music);
    EXPECT_EQ(nullptr, click);
    // DestroyAll takes the sources only; the manager and its object stay.
    EXPECT_NE(nullptr, holder->GetComponent<AudioManager>());
}

TEST_F(AudioManagerTest, AddAudioSourceConfiguresAndRegistersANewSource) {
    LogCapture log;
    AudioSource* existing = Sound("music");
    AudioManager* manager = Manager();
    const std::size_t before = holder->components().size();

    // A null clip is refused before any component is made, which the unchanged component count
    // shows.
    EXPECT_EQ(nullptr, manager->AddAudioSource(nullptr, 1.0f, 1.0f, false, false));
    EXPECT_EQ(before, holder->components().size());

    AudioSource* click = manager->AddAudioSource(Clip("click"), 0.4f, 1.5f, true, true);
    ASSERT_NE(nullptr, click);
    EXPECT_EQ(holder, click->gameObject());
    EXPECT_EQ("click", click->clip->name());
    EXPECT_FLOAT_EQ(0.4f, click->volume());
    EXPECT_EQ(1.5f, click->pitch);
    EXPECT_TRUE(click->playOnAwake);
    EXPECT_TRUE(click->loop);
    EXPECT_EQ(click, manager->GetAudioSource("click")->source);

    // A name already taken keeps its source; the new one exists but is not registered.
    AudioSource* again = manager->AddAudioSource(Clip("music"), 1.0f, 1.0f, false, false);
    // The caller gets the new source even though the name was taken. The manager's calls by name
    // keep reaching the old one.
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(existing, manager->GetAudioSource("music")->source);
    EXPECT_TRUE(log.Contains("music", LogLevel::Warning));
    EXPECT_EQ((std::vector<std::string>{"music", "click"}), manager->GetAudioNames());
}

TEST_F(AudioManagerTest, GetAudioClipReturnsTheFirstOfThatName) {
    AudioManager* manager = Manager();
    const auto first = Clip("boom"), second = Clip("boom"), other = Clip("hit");
    // The list may hold null entries, which the search has to step over. The two "boom" clips
    // differ only by address, so the pointer comparison shows that the earlier one wins. Names
    // match by exact case.
    manager->AudioClips = {nullptr, other, first, second};
    EXPECT_EQ(first, manager->GetAudioClip("boom"));
    EXPECT_EQ(other, manager->GetAudioClip("hit"));
    EXPECT_EQ(nullptr, manager->GetAudioClip("Boom"));
    EXPECT_EQ(nullptr, manager->GetAudioClip(""));
}

// A copied object shares the clips with the original but not the sources. If the copied manager
// kept the original's registrations, playing a sound on the copy would be heard from the original
// object.
TEST_F(AudioManagerTest, ACopyRegistersItsOwnSources) {
    Sound("music");
    AudioManager* original = Manager();
    original->AudioClips = {Clip("boom")};
    GameObject* copy = GameObject::Instantiate(*holder);
    auto* manager = copy->GetComponent<AudioManager>();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ((std::vector<std::string>{"music"}), manager->GetAudioNames());
    EXPECT_EQ(copy, manager->GetAudioSource("music")->source->gameObject());
    EXPECT_EQ(original->AudioClips, manager->AudioClips);
    manager->PlaySound("music", 1.0f, 1.0f, false, false, false, 0.0f);
    EXPECT_FALSE(original->GetAudioSource("music")->source->isPlaying());
}

} // namespace
