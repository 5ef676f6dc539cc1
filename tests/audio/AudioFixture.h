#pragma once

#include "audio/AudioManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <memory>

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

    static std::shared_ptr<Engine::AudioClip> Clip(const char* name, float length = 10.0f) {
        return std::make_shared<Engine::AudioClip>(name, length);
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
};
