#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"

#include <string>

namespace Game {

// One registered sound: its name (its clip's name), the source that plays it and the state of its fade.
class AudioConfig {
public:
    AudioConfig(std::string name, Engine::Ref<Engine::AudioSource> source)
        : name(std::move(name)), source(std::move(source)) {}

    std::string name;
    Engine::Ref<Engine::AudioSource> source;
    float fromvolume = 0.0f;
    float tovolume = 0.0f;
    // Fade length in seconds; 0 while no fade is set.
    float lerp = 0.0f;
    float lerptime = 0.0f;
};

} // namespace Game
