/*
 * Collects a connection's bytes, cuts them into packets and inflates zlib streams. Append adds to
 * the buffer and is the one place that removes old bytes; Next only moves _position and returns
 * spans into the buffer, so the spans last until the next Append. HasPacket makes the bounds check
 * that Next relies on before reading a header. Inflate shares no state with the reader.
 */
#include "PacketReader.h"

#include "net/TcpBuffer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace Game::Server {

using Net::TcpBuffer;

void PacketReader::Append(std::span<const std::uint8_t> bytes) {
    // What was given out goes once it is at least half the buffer: the move stays a fraction of the reads.
    if (_position > 0 && _position >= _bytes.size() / 2) {
        _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(_position));
        _position = 0;
    }
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

bool PacketReader::HasPacket() const {
    if (buffered() < TcpBuffer::HEAD_SIZE) return false;
    const std::span<const std::uint8_t> head(_bytes.data() + _position, TcpBuffer::HEAD_SIZE);
    // The length field counts 5 header bytes: 12 means a body of 7 and 16 bytes in all. The 64-bit
    // type keeps the subtraction from overflowing for a very negative length.
    const std::int64_t body = std::int64_t{TcpBuffer::ReadInt32(head, 0)} - 5;
    // An oversized body counts as ready, so Next throws at once instead of waiting for its bytes.
    return body > TcpBuffer::MAX_RECEIVE ||
           static_cast<std::int64_t>(buffered()) >= TcpBuffer::HEAD_SIZE + std::max<std::int64_t>(body, 0);
}

std::optional<PacketReader::Packet> PacketReader::Next() {
    if (!HasPacket()) return std::nullopt;
    const std::span<const std::uint8_t> rest(_bytes.data() + _position, buffered());
    Packet p;
    p.length = TcpBuffer::ReadInt32(rest, 0);
    p.cmd = TcpBuffer::ReadInt16(rest, 4);
    p.stamp = TcpBuffer::ReadInt16(rest, 6);
    p.compressed = rest[8] != 0;
    const std::int64_t body = std::max<std::int64_t>(std::int64_t{p.length} - 5, 0);
    if (body > TcpBuffer::MAX_RECEIVE)
        throw std::runtime_error(fmt::format("packet cmd={} stamp={} announces a body of {} bytes, more than "
                                             "the {} a client's receive can ever hold",
                                             p.cmd, p.stamp, body, TcpBuffer::MAX_RECEIVE));
    const auto size = static_cast<std::size_t>(TcpBuffer::HEAD_SIZE + body);
    p.wire = rest.first(size);
    p.body = p.wire.subspan(TcpBuffer::HEAD_SIZE);
    _position += size;
    return p;
}

void Inflate(std::span<const std::uint8_t> stream, std::size_t limit, std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflate: inflateInit failed");
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    // One byte past the limit tells a stream that ends exactly there from one that goes on.
    const std::size_t room = limit + 1;
    // A first guess that later doubles up to room. For 100 bytes in and a limit of 10000 the sizes
    // are 4096, 8192 and 10001.
    out.resize(std::min(room, std::max<std::size_t>(4 * stream.size(), 4096)));
    std::size_t produced = 0;
    std::string failure;
    bool overLimit = false;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() == room) {
                overLimit = true;
                break;
            }
            out.resize(std::min(room, 2 * out.size()));
        }
        const std::size_t space =
            std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(space);
        const int status = inflate(&z, Z_NO_FLUSH);
        produced += space - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status == Z_OK) continue;
        // There is output space at each call, so no progress means the input has run out.
        failure = status == Z_BUF_ERROR ? std::string("damaged body (stream cut short)")
                  : z.msg               ? fmt::format("damaged body ({})", z.msg)
                                        : fmt::format("damaged body (zlib error {})", status);
        break;
    }
    inflateEnd(&z);
    // The second test catches a stream that ends exactly one byte past the limit, where the loop
    // stops before seeing a full buffer.
    if (overLimit || (failure.empty() && produced > limit)) {
        out.clear();
        throw InflateLimitError(fmt::format("body inflates past {} bytes", limit));
    }
    if (!failure.empty()) {
        out.clear();
        throw std::runtime_error(failure);
    }
    out.resize(produced);
}

} // namespace Game::Server
