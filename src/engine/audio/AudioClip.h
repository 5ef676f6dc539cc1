#pragma once

#include "engine/core/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// A sound of a given length. Headless: samples are kept when the clip was decoded, never played.
class AudioClip final : public Object, public std::enable_shared_from_this<AudioClip> {
public:
    // The shared owner of an asset handed over as a plain pointer (by content or scripts); null for null.
    // Throws std::invalid_argument when nothing shares it (assets are made with std::make_shared).
    static std::shared_ptr<AudioClip> Shared(AudioClip* asset);
    // Throws std::invalid_argument unless length >= 0, frequency > 0 and 1 <= channels <= 8.
    AudioClip(std::string name, float length, int frequency = 44100, int channels = 1);

    float length() const { return _length; }
    int frequency() const { return _frequency; }
    int channels() const { return _channels; }
    int samples() const { return static_cast<int>(static_cast<double>(_length) * _frequency); }

    // A clip of `lengthSamples` samples per channel.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);
    // Reads a RIFF WAVE file (PCM); throws std::runtime_error naming the source and what is wrong.
    static std::shared_ptr<AudioClip> FromWav(const std::vector<unsigned char>& bytes, std::string name);

protected:
    void DestroyNow() override { MarkDestroyed(); }

private:
    float _length;
    int _frequency;
    int _channels;
};

} // namespace Engine
