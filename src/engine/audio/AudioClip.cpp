/*
 * Works out how long a WAV sound plays without decoding its samples. FromWav walks the RIFF
 * chunks, takes channels, rate and block size from the format chunk, and divides the data chunk's
 * bytes by the block size. The format chunk must therefore come before the data chunk, and the
 * walk ends at the first data chunk.
 */
#include "engine/audio/AudioClip.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

// Little-endian read; the caller makes sure four bytes exist at `at`. The casts through unsigned
// char stop bytes above 127 from sign-extending where char is signed.
std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

} // namespace

AudioClip::AudioClip(std::string name, int channels, int frequency, int samples)
    : Object(std::move(name)), _channels(channels), _frequency(frequency), _samples(samples) {}

AudioClip* AudioClip::FromWav(std::string name, std::string_view b) {
    // Always throws, so code after a failed check can rely on the condition.
    auto fail = [&](std::string_view why) {
        throw std::runtime_error(fmt::format("audio clip '{}': {}", name, why));
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        fail("not a RIFF/WAVE file");
    int channels = 0, frequency = 0, blockAlign = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    // Needs `at` to be no greater than the size, or the unsigned subtraction would wrap round to a
    // huge value.
    while (b.size() - at >= 8) {
        const std::string_view id = b.substr(at, 4);
        const std::uint32_t size = U32(b, at + 4);
        at += 8;
        if (size > b.size() - at) {
            // A data chunk cut short (a streamed recording) still tells its length by what is there.
            if (id != "data") fail(fmt::format("chunk '{}' claims {} bytes past the end", id, size));
        }
        const std::size_t have = std::min<std::size_t>(size, b.size() - at);
        if (id == "fmt ") {
            if (have < 16) fail("format chunk shorter than 16 bytes");
            channels = U16(b, at + 2);
            // Capped so that a rate above the int range does not turn negative.
            frequency = static_cast<int>(std::min<std::uint32_t>(U32(b, at + 4), std::numeric_limits<int>::max()));
            blockAlign = U16(b, at + 12);
            if (channels == 0 || frequency == 0 || blockAlign == 0) fail("format chunk has a zero field");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) fail("data chunk before the format chunk");
            // Whole frames only: 1002 bytes at 4 bytes a block give 250 frames.
            const std::size_t frames = have / static_cast<std::size_t>(blockAlign);
            if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail("too many samples");
            return new AudioClip(std::move(name), channels, frequency, static_cast<int>(frames));
        }
        at += have + (have & 1); // chunks are padded to even sizes
        // An odd last chunk may lack its padding byte, leaving `at` one past the end.
        if (at > b.size()) break;
    }
    fail(haveFormat ? "no data chunk" : "no format chunk");
    // Not reached, since fail throws.
    return nullptr;
}

} // namespace Engine
