#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioListener.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <cstring>

using namespace Engine;

namespace {

using AudioSourceTest = PlayerFixture;

AudioSource* MakeSource(float clipLength, bool loop) {
    auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
    source->playOnAwake = false;
    source->clip = std::make_shared<AudioClip>("click", clipLength);
    source->loop = loop;
    return source;
}

TEST_F(AudioSourceTest, StopsAtTheClipsEndUnlessLooping) {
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
    EXPECT_NEAR(0.25f, source->time(), 1e-3f);
}

TEST_F(AudioSourceTest, PauseDisableAndListenerPause) {
    AudioSource* source = MakeSource(0.5f, false);
    source->Play();
    player->RunFrames(10);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    player->RunFrames(60);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(10.0f / 60.0f, source->time(), 1e-4f);

    AudioListener::SetPause(true);
    player->RunFrames(60);
    AudioListener::SetPause(false);
    EXPECT_TRUE(source->isPlaying());

    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    source->playOnAwake = true;
    source->SetEnabled(true);
    EXPECT_TRUE(source->isPlaying()) << "play on awake when enabled again";
    EXPECT_EQ(0.0f, source->time());
}

TEST_F(AudioSourceTest, NoClipNothingPlays) {
    AudioSource* source = MakeSource(1.0f, false);
    source->clip = nullptr;
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    source->SetVolume(3.0f);
    EXPECT_EQ(1.0f, source->volume());
    EXPECT_THROW(source->SetTime(0.5f), std::invalid_argument);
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

std::vector<unsigned char> Wav(int channels, int rate, int bits, std::uint32_t dataBytes) {
    std::vector<unsigned char> b;
    const auto put = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(s[i]));
    };
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const auto u16 = [&](unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    put("RIFF");
    u32(36 + dataBytes);
    put("WAVE");
    put("fmt ");
    u32(16);
    u16(1);
    u16(static_cast<unsigned>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
    u16(static_cast<unsigned>(channels * bits / 8));
    u16(static_cast<unsigned>(bits));
    put("data");
    u32(dataBytes);
    b.resize(b.size() + dataBytes);
    return b;
}

TEST_F(AudioSourceTest, WaveFilesGiveTheClipLength) {
    const auto clip = AudioClip::FromWav(Wav(2, 8000, 16, 8000 * 4), "stereo");
    EXPECT_FLOAT_EQ(1.0f, clip->length());
    EXPECT_EQ(2, clip->channels());
    auto truncated = Wav(1, 8000, 16, 100);
    truncated.resize(truncated.size() - 10);
    EXPECT_THROW(AudioClip::FromWav(truncated, "cut"), std::runtime_error);
    EXPECT_THROW(AudioClip::FromWav({'R', 'I', 'F', 'F'}, "short"), std::runtime_error);
}

} // namespace
