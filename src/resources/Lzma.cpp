#include "resources/Lzma.h"

#include <fmt/format.h>
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Game::Lzma {

namespace {

// Releases the coder's memory on every way out, exceptions included. The initial value makes
// lzma_end valid even if no coder was set up.
struct Stream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~Stream() { lzma_end(&s); }
};

std::string CoderError(lzma_ret ret) {
    switch (ret) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
        return "the dictionary needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
        return "not an LZMA container";
    case LZMA_OPTIONS_ERROR:
        return "unsupported coder properties";
    case LZMA_DATA_ERROR:
        return "damaged data";
    // The loops offer output room on each call, so a coder that cannot go on has run out of input.
    case LZMA_BUF_ERROR:
        return "the stream is truncated";
    default:
        return fmt::format("coder error {}", static_cast<int>(ret));
    }
}

} // namespace

std::string Compress(std::string_view input) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("LZMA: no default preset");
    // A dictionary no larger than the input (a power of two, at least 4 KiB) keeps the decoder's memory
    // small.
    std::uint32_t dict = 4096;
    // For 10000 bytes the size goes 4096, 8192, 16384 and stops there; the preset's own dictionary
    // size ends the doubling for large inputs.
    while (dict < input.size() && dict < options.dict_size)
        dict <<= 1;
    options.dict_size = dict;
    options.ext_flags = 0; // no end marker: the size is stored
    options.ext_size_low = static_cast<std::uint32_t>(input.size());
    // Widened before the shift, because shifting a 32-bit size_t by 32 is undefined.
    options.ext_size_high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(input.size()) >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Stream stream;
    lzma_ret ret = lzma_raw_encoder(&stream.s, filters);
    if (ret != LZMA_OK) throw std::runtime_error("LZMA: " + CoderError(ret));

    std::string out(HEADER_SIZE, '\0');
    // Packs three coder settings into one byte, which must match the options given to the encoder.
    // With lc 3, lp 0 and pb 2 it is (2 * 5 + 0) * 9 + 3 = 93.
    out[0] = static_cast<char>((options.pb * 5 + options.lp) * 9 + options.lc);
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<char>((dict >> (8 * i)) & 0xFF);
    const std::uint64_t size = input.size();
    for (int i = 0; i < 8; ++i)
        out[5 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);

    stream.s.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
    stream.s.avail_in = input.size();
    std::size_t used = out.size();
    // Half the input plus 1 KiB is only a first guess; the loop doubles the buffer if it falls
    // short.
    out.resize(used + input.size() / 2 + 1024);
    for (;;) {
        // Set again in each round, since a resize may move the buffer.
        stream.s.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
        stream.s.avail_out = out.size() - used;
        ret = lzma_code(&stream.s, LZMA_FINISH);
        used = out.size() - stream.s.avail_out;
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) throw std::runtime_error("LZMA: " + CoderError(ret));
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

std::string Decompress(std::string_view container, std::uint64_t limit) {
    if (container.size() < HEADER_SIZE)
        throw std::runtime_error(
            fmt::format("LZMA: {} bytes are too few for the 13-byte header", container.size()));
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size |= static_cast<std::uint64_t>(static_cast<unsigned char>(container[5 + i])) << (8 * i);
    const bool known = size != UNKNOWN_SIZE;
    if (known && size > limit)
        throw std::runtime_error(
            fmt::format("LZMA: the header claims {} bytes, more than the {} allowed", size, limit));

    // The coder never looks back further than what it has written, so a dictionary larger than the
    // content (or than the limit) is never used: the header handed to the decoder asks for no more. A
    // writer's 512 MiB dictionary for a few bytes of content then costs a few KiB.
    std::uint32_t dict = 0;
    for (int i = 0; i < 4; ++i)
        dict |= static_cast<std::uint32_t>(static_cast<unsigned char>(container[1 + i])) << (8 * i);
    const std::uint64_t needed = std::max<std::uint64_t>(known ? size : limit, 4096);
    if (dict > needed) dict = static_cast<std::uint32_t>(needed);
    std::uint8_t header[HEADER_SIZE];
    std::memcpy(header, container.data(), HEADER_SIZE);
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<std::uint8_t>(dict >> (8 * i));

    Stream stream;
    // The dictionary plus the coder's own state (its probability tables reach 6 MiB at lc + lp = 12).
    lzma_ret ret = lzma_alone_decoder(&stream.s, std::uint64_t{dict} + (16u << 20));
    if (ret != LZMA_OK) throw std::runtime_error("LZMA: " + CoderError(ret));
    stream.s.next_in = header;
    stream.s.avail_in = HEADER_SIZE;
    bool headerFed = false;
    // The header goes in first, then the stream from the caller's bytes, without copying them.
    auto feed = [&] {
        if (!headerFed && stream.s.avail_in == 0) {
            headerFed = true;
            stream.s.next_in = reinterpret_cast<const std::uint8_t*>(container.data()) + HEADER_SIZE;
            stream.s.avail_in = container.size() - HEADER_SIZE;
        }
    };

    std::string out;
    std::size_t used = 0;
    out.resize(known ? static_cast<std::size_t>(size)
                     : std::min<std::size_t>(container.size() * 4 + 64, limit));
    for (;;) {
        if (used == out.size()) {
            // A known size is exactly what is decoded; anything after it in the stream is not read.
            if (known) break;
            if (out.size() >= limit) {
                // Full: the stream must end here.
                std::uint8_t probe = 0;
                stream.s.next_out = &probe;
                stream.s.avail_out = 1;
                feed();
                ret = lzma_code(&stream.s, LZMA_FINISH);
                if (ret == LZMA_STREAM_END && stream.s.avail_out == 1) break;
                if (ret == LZMA_OK || ret == LZMA_STREAM_END)
                    throw std::runtime_error(
                        fmt::format("LZMA: the content is larger than the {} bytes allowed", limit));
                throw std::runtime_error("LZMA: " + CoderError(ret));
            }
            out.resize(std::min<std::size_t>(out.size() * 2 + 64, limit));
        }
        feed();
        stream.s.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
        stream.s.avail_out = out.size() - used;
        ret = lzma_code(&stream.s, headerFed ? LZMA_FINISH : LZMA_RUN);
        used = out.size() - stream.s.avail_out;
        // With the stated size written, what the coder makes of the bytes after it (an end marker, more
        // content, damage) does not matter.
        if (ret == LZMA_STREAM_END || (known && used == size)) break;
        if (ret != LZMA_OK) throw std::runtime_error("LZMA: " + CoderError(ret));
    }
    if (known && used != size)
        throw std::runtime_error(fmt::format("LZMA: the stream ends after {} of {} bytes", used, size));
    out.resize(used);
    return out;
}

} // namespace Game::Lzma
