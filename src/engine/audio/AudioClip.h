#pragma once

#include "engine/core/Object.h"

#include <string>
#include <string_view>

namespace Engine {

// A sound's description; headless runs only need how long it plays.
class AudioClip final : public Object {
public:
    AudioClip(std::string name, int channels, int frequency, int samples);

    // Reads the header of RIFF/WAVE bytes (PCM or any other format tag: only the block size matters).
    // Throws std::runtime_error naming `name` and the fault.
    static AudioClip* FromWav(std::string name, std::string_view bytes);

    int channels() const { return _channels; }
    int frequency() const { return _frequency; }
    // Sample frames, one per channel group.
    int samples() const { return _samples; }
    // Seconds.
    float length() const { return _frequency > 0 ? static_cast<float>(_samples) / _frequency : 0.0f; }

private:
    int _channels;
    int _frequency;
    int _samples;
};

} // namespace Engine
