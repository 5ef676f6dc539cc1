#include "engine/audio/AudioClip.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Engine {

std::shared_ptr<AudioClip> AudioClip::Shared(AudioClip* asset) {
    if (!asset) return nullptr;
    auto owner = asset->weak_from_this().lock();
    if (!owner)
        throw std::invalid_argument(fmt::format("AudioClip '{}' is not a shared asset", asset->name()));
    return owner;
}

namespace {

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace

AudioClip::AudioClip(std::string name, float length, int frequency, int channels)
    : Object(std::move(name)), _length(length), _frequency(frequency), _channels(channels) {
    if (!(length >= 0.0f))
        throw std::invalid_argument(
            fmt::format("AudioClip '{}': length must not be negative, got {}", this->name(), length));
    if (frequency <= 0)
        throw std::invalid_argument(
            fmt::format("AudioClip '{}': frequency must be positive, got {}", this->name(), frequency));
    if (channels < 1 || channels > 8)
        throw std::invalid_argument(
            fmt::format("AudioClip '{}': channels must be 1 to 8, got {}", this->name(), channels));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    if (lengthSamples < 0)
        throw std::invalid_argument(fmt::format(
            "AudioClip::Create '{}': lengthSamples must not be negative, got {}", name, lengthSamples));
    if (frequency <= 0)
        throw std::invalid_argument(
            fmt::format("AudioClip::Create '{}': frequency must be positive, got {}", name, frequency));
    const float length = static_cast<float>(static_cast<double>(lengthSamples) / frequency);
    return std::make_shared<AudioClip>(std::move(name), length, frequency, channels);
}

std::shared_ptr<AudioClip> AudioClip::FromWav(const std::vector<unsigned char>& bytes, std::string name) {
    const auto fail = [&](const char* what) -> std::shared_ptr<AudioClip> {
        throw std::runtime_error(fmt::format("{}: not a readable WAVE file: {}", name, what));
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("no RIFF WAVE header");
    int channels = 0, rate = 0, bits = 0;
    std::size_t at = 12;
    while (bytes.size() - at >= 8) {
        const unsigned char* chunk = bytes.data() + at;
        const std::uint32_t size = Le32(chunk + 4);
        if (size > bytes.size() - at - 8) return fail("a chunk runs past the end");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the fmt chunk is too short");
            if (Le16(chunk + 8) != 1 && Le16(chunk + 8) != 3)
                return fail("only PCM and float samples are read");
            channels = Le16(chunk + 10);
            rate = static_cast<int>(Le32(chunk + 12));
            bits = Le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (channels < 1 || channels > 8 || rate <= 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return fail("missing or bad fmt chunk before the data");
            const std::uint64_t frames =
                size / (static_cast<std::uint32_t>(channels) * static_cast<std::uint32_t>(bits / 8));
            return std::make_shared<AudioClip>(
                std::move(name), static_cast<float>(static_cast<double>(frames) / rate), rate, channels);
        }
        at += 8 + size + (size & 1u);
        if (at > bytes.size()) break;
    }
    return fail("no data chunk");
}

namespace R = Reflect;

ENGINE_DECLARE(AudioClip) {
    R::Class<AudioClip>("Engine.AudioClip")
        .NoFactory()
        .Property<&AudioClip::length>("length")
        .Property<&AudioClip::frequency>("frequency")
        .Property<&AudioClip::channels>("channels")
        .Property<&AudioClip::samples>("samples")
        .Static("Create", [](std::string_view name, int lengthSamples, int channels, int frequency) {
            return AudioClip::Create(std::string(name), lengthSamples, channels, frequency);
        });
}

} // namespace Engine
