// The packet assembler fed arbitrary bytes in chunks of arbitrary sizes, checked against the packets the
// whole stream holds: every complete packet is delivered, in order, whatever the split.
#include "net/TcpBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

using Game::Net::KeyModulus;
using Game::Net::TcpBuffer;

struct Packet {
    std::int16_t cmd;
    std::int16_t stamp;
    Game::Events::NetDataEvent::Body body;
    bool operator==(const Packet&) const = default;
};

struct Sink : Game::Net::IPacketSink {
    std::vector<Packet> packets;
    void EnqueueEvent(std::int16_t cmd, std::int16_t stamp, Game::Events::NetDataEvent::Body body) override {
        packets.push_back({cmd, stamp, std::move(body)});
    }
};

// The packets of the whole stream read in one pass, up to the first incomplete one or the first protocol
// error (an impossible length, a body that does not inflate).
std::vector<Packet> Expected(std::span<const std::uint8_t> stream, const KeyModulus& modulus) {
    std::vector<Packet> out;
    std::size_t at = 0;
    while (stream.size() - at >= TcpBuffer::HEAD_SIZE) {
        const std::int64_t length = TcpBuffer::ReadInt32(stream, at);
        const std::int16_t cmd = TcpBuffer::ReadInt16(stream, at + 4);
        const std::int16_t stamp = TcpBuffer::ReadInt16(stream, at + 6);
        const bool compressed = stream[at + 8] != 0;
        at += TcpBuffer::HEAD_SIZE;
        const std::int64_t size = length - 5;
        if (size > TcpBuffer::MAX_RECEIVE) break;
        if (size <= 0) {
            out.push_back({cmd, stamp, std::nullopt});
            continue;
        }
        if (static_cast<std::int64_t>(stream.size() - at) < size) break;
        std::vector<std::uint8_t> body(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                       stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += static_cast<std::size_t>(size);
        TcpBuffer::Encrypt(cmd, stamp, static_cast<std::int32_t>(size), body.data(), modulus);
        if (compressed) {
            try {
                body = TcpBuffer::unCompressData(body);
            } catch (const std::runtime_error&) {
                break;
            }
        }
        out.push_back({cmd, stamp, std::move(body)});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the chunk sizes (1 to 32 bytes, varying), so headers and bodies arrive split in
    // every way.
    std::uint32_t seed = data[0] * 2654435761u + 1;
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    const KeyModulus modulus(65521);
    Sink sink;
    TcpBuffer buffer(sink, modulus);
    Game::Net::MemorySource source;
    try {
        for (std::size_t at = 0; at < stream.size();) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const std::size_t n = std::min<std::size_t>(seed % 32 + 1, stream.size() - at);
            source.Append(stream.subspan(at, n));
            at += n;
            buffer.TryGetSocketData(source);
            if (buffer.packSize != -1 && buffer.body_size > TcpBuffer::MAX_RECEIVE) std::abort();
        }
    } catch (const std::runtime_error&) {
        // protocol errors: an impossible length, a damaged or oversized compressed body
    }
    const std::vector<Packet> expected = Expected(stream, modulus);
    // Delivered: exactly the stream's complete packets, in order; after a protocol error, those before it.
    if (sink.packets.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!(sink.packets[i] == expected[i])) std::abort();
    return 0;
}
