#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace Game::Server {

// Cuts one connection's received bytes into packets of the game protocol (9-byte header: length = body
// + 5, cmd, stamp, compressed flag; then the scrambled body). Unlike the client's assembler it hands out
// each packet as it came, header included, so a relay can pass the bytes on unchanged, and it gives a
// packet out as soon as its body is complete.
class PacketReader {
public:
    struct Packet {
        std::int16_t cmd = 0;
        std::int16_t stamp = 0;
        bool compressed = false;
        std::int32_t length = 0;            // the length field; below 5 the packet has no body
        std::span<const std::uint8_t> wire; // header and body as received
        std::span<const std::uint8_t> body; // still scrambled
    };

    void Append(std::span<const std::uint8_t> bytes);
    // The next whole packet, or nothing while it is incomplete. The spans stay valid until the next
    // Append. Throws std::runtime_error, consuming nothing, for a length whose body could never fit in a
    // client's receive buffer (TcpBuffer::MAX_RECEIVE).
    std::optional<Packet> Next();
    // Next() would give a packet (or throw): nothing more has to arrive first.
    bool HasPacket() const;
    // Bytes received and not yet given out.
    std::size_t buffered() const { return _bytes.size() - _position; }

private:
    std::vector<std::uint8_t> _bytes;
    std::size_t _position = 0;
};

// What Inflate throws for a stream that would inflate past its limit.
struct InflateLimitError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Inflates a zlib stream (RFC 1950) into `out`, whose capacity is reused from call to call. Throws
// std::runtime_error when the stream is damaged or cut short, and InflateLimitError when it would inflate
// past `limit` bytes (it stops there: a small packet never costs more than `limit`).
void Inflate(std::span<const std::uint8_t> stream, std::size_t limit, std::vector<std::uint8_t>& out);

} // namespace Game::Server
