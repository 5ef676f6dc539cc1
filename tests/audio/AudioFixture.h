#pragma once

#include "audio/AudioManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <memory>
#include <vector>

// Quarter-second frames keep fade and timing arithmetic exact in binary floating point.
class AudioFixture : public PlayerFixture {
protected:
    void SetUp() override {
        options.frameDelta = 0.25f;
        PlayerFixture::SetUp();
        Engine::Time::SetTimeScale(1.0f);
        holder = Engine::GameObject::Create("AudioManager");
    }
    void TearDown() override {
        Engine::Time::SetTimeScale(1.0f);
        PlayerFixture::TearDown();
    }

    // Kept until the test ends: sources and the manager hold clips by handle only.
    Engine::AudioClip* Clip(const char* name, float length = 10.0f) {
        clips.push_back(std::make_unique<Engine::AudioClip>(name, 1, 1000, static_cast<int>(length * 1000)));
        return clips.back().get();
    }
    // A source on the manager's object; the manager registers what is there when it is added.
    Engine::AudioSource* Sound(const char* clipName, float volume = 1.0f) {
        auto* source = holder->AddComponent<Engine::AudioSource>();
        source->playOnAwake = false;
        if (clipName) source->clip = Clip(clipName);
        source->SetVolume(volume);
        return source;
    }
    Game::AudioManager* Manager() { return holder->AddComponent<Game::AudioManager>(); }

    Engine::GameObject* holder = nullptr;
    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};
