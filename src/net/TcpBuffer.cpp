#include "net/TcpBuffer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Game::Net {

namespace {

// Signed 32-bit arithmetic that wraps, as the key stream is defined.
inline std::int32_t Add(std::int32_t a, std::int32_t b) {
    // Unsigned arithmetic wraps by definition, while signed overflow would be undefined behaviour.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Runs the key stream for n bytes, handing each key byte to `use(i, key)`. The chain of two remainders a
// byte bounds the speed, so the loop keeps that chain short and free of branches that depend on it. The
// second remainder is cheap: cmd rem M is the previous b, so the new cmd's remainder is b - r moved by at
// most one M into the range of the new cmd's sign. While |cmd| lies in [M, INT32_MAX - M] that sign is
// cmd's own and nothing wraps; below M, cmd is its own remainder; near the ends (large moduli) the step
// takes the full remainder. Both paths give the same values; only their cost differs.
template <class Use>
inline void KeyStream(std::int16_t cmd16, std::int16_t stamp16, std::int32_t n, const KeyModulus& modulus,
                      Use&& use) {
    if (n <= 0) return;
    const KeyModulus m = modulus; // a local copy: the bytes written cannot alias it
    std::int32_t cmd = cmd16;
    std::int32_t stamp = stamp16;
    std::int32_t a = m.Rem(Add(cmd & n, cmd ^ stamp));
    // The first step in full: a is not yet cmd's remainder.
    cmd = Sub(cmd, m.Rem(stamp ^ Mul(n, a)));
    std::int32_t b = m.Rem(cmd);
    use(0, static_cast<std::uint8_t>(b & 0xFF));
    stamp = Sub(stamp, a);
    a = b;
    const std::int64_t M = m.value();
    const std::int64_t far = std::int64_t{std::numeric_limits<std::int32_t>::max()} - M;
    for (std::int32_t i = 1; i < n; ++i) {
        const std::int32_t x = stamp ^ Mul(n, a);
        const std::int32_t correction = m.RemCorrection(x); // r = high - correction
        const std::int32_t high = m.RemHigh(x);
        const std::int64_t magnitude = cmd < 0 ? -std::int64_t{cmd} : std::int64_t{cmd};
        if (magnitude >= M && magnitude <= far) [[likely]] {
            // s = a - r, in the class of the new cmd; t is s measured from the bottom of the new cmd's
            // range ([0, M) or (-M, 0]), so t is in (-M, 2M - 1) and one add or subtract of M ends it.
            const std::int64_t base = std::int64_t{a} + correction;
            const std::int64_t t = base - (cmd < 0 ? 1 - M : 0) - high;
            const std::int64_t s = base - high;
            b = static_cast<std::int32_t>(s + ((t >> 63) & M) - (((M - 1 - t) >> 63) & M));
            cmd -= high - correction;
        } else if (magnitude < M && magnitude <= far) {
            // cmd is its own remainder, so the new cmd is s = a - r in (-2M, 2M), without a wrap below far,
            // and its remainder is s moved by at most one M towards zero: shorter than the full remainder.
            // Packets start here (cmd is a 16-bit number), so this path matters for short bodies.
            const std::int64_t s = std::int64_t{a} + correction - high;
            b = static_cast<std::int32_t>(s + (((s + (M - 1)) >> 63) & M) - (((M - 1 - s) >> 63) & M));
            cmd = static_cast<std::int32_t>(s);
        } else {
            cmd = Sub(cmd, high - correction);
            b = m.Rem(cmd);
        }
        use(i, static_cast<std::uint8_t>(b & 0xFF));
        stamp = Sub(stamp, a);
        a = b;
    }
}

} // namespace

TcpBuffer::TcpBuffer(IPacketSink& owner, KeyModulus modulus) : tcp(owner), _modulus(modulus) {}

void TcpBuffer::Clear() {
    // Resetting packSize is enough, since the next header overwrites the other fields. It is also
    // needed after TryGetSocketData has thrown, because the header may still be pending then.
    packSize = -1;
}

void TcpBuffer::TryGetSocketData(ByteSource& socket) {
    for (;;) {
        // Nine readable bytes are needed only for a header: a pending packet goes out as soon as its whole
        // body is readable, however short, rather than waiting for traffic behind it.
        if (packSize == -1) {
            if (socket.Available() < HEAD_SIZE) return;
            socket.Read(headData, HEAD_SIZE);
            const std::span<const std::uint8_t> head(headData, HEAD_SIZE);
            packSize = ReadInt32(head, 0);
            cmd = ReadInt16(head, 4);
            stamp = ReadInt16(head, 6);
            Compressed = headData[8] != 0;
            // In 64 bits: a length near the negative end must not wrap into a huge body.
            const std::int64_t size = static_cast<std::int64_t>(packSize) - 5;
            body_size = static_cast<std::int32_t>(
                std::max<std::int64_t>(size, std::numeric_limits<std::int32_t>::min()));
            if (body_size > MAX_RECEIVE)
                throw std::runtime_error(fmt::format("TcpBuffer: packet cmd={} stamp={} announces a body of "
                                                     "{} bytes, more than the {} a receive "
                                                     "can ever hold",
                                                     cmd, stamp, body_size, MAX_RECEIVE));
        }
        if (socket.Available() < body_size) return;
        Events::NetDataEvent::Body body;
        if (body_size > 0) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(body_size));
            socket.Read(bytes.data(), bytes.size());
            Encrypt(cmd, stamp, body_size, bytes.data(), _modulus);
            if (Compressed) bytes = unCompressData(bytes);
            body = std::move(bytes);
        }
        packSize = -1;
        tcp.EnqueueEvent(cmd, stamp, std::move(body));
        if (socket.Available() == 0) return;
    }
}

std::vector<std::uint8_t> TcpBuffer::GetKey(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen) {
    return GetKey(cmd, stamp, needKeylen, KeyModulus::Current());
}

std::vector<std::uint8_t> TcpBuffer::GetKey(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen,
                                            const KeyModulus& modulus) {
    // The clamp keeps a negative length from converting to a huge unsigned size.
    std::vector<std::uint8_t> key(static_cast<std::size_t>(std::max(needKeylen, 0)));
    KeyStream(cmd, stamp, needKeylen, modulus, [&key](std::int32_t i, std::uint8_t k) { key[i] = k; });
    return key;
}

void TcpBuffer::Encrypt(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen, std::uint8_t* data) {
    Encrypt(cmd, stamp, needKeylen, data, KeyModulus::Current());
}

void TcpBuffer::Encrypt(std::int16_t cmd, std::int16_t stamp, std::int32_t needKeylen, std::uint8_t* data,
                        const KeyModulus& modulus) {
    if (!data) return;
    // Applying the same cmd, stamp, length and modulus a second time restores the data.
    KeyStream(cmd, stamp, needKeylen, modulus, [data](std::int32_t i, std::uint8_t k) { data[i] ^= k; });
}

std::vector<std::uint8_t> TcpBuffer::unCompressData(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("TcpBuffer.unCompressData: inflateInit failed");
    // zlib's field is not const in its default interface, but inflate does not write to its input.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[2048];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - stream.avail_out;
        // All input is supplied up front and each round has a fresh output chunk, so Z_BUF_ERROR
        // without output means the input ended before the stream did. Empty input ends here too.
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && produced > 0)) {
            const std::string reason = status == Z_BUF_ERROR ? "stream cut short"
                                       : stream.msg          ? stream.msg
                                                             : fmt::format("zlib error {}", status);
            inflateEnd(&stream);
            throw std::runtime_error(fmt::format("TcpBuffer.unCompressData: damaged body ({})", reason));
        }
        // Checked before appending, so out never exceeds the limit and a small body cannot expand
        // without bound.
        if (out.size() + produced > MAX_INFLATED) {
            inflateEnd(&stream);
            throw std::runtime_error(
                fmt::format("TcpBuffer.unCompressData: body inflates past {} bytes", MAX_INFLATED));
        }
        out.insert(out.end(), chunk, chunk + produced);
    }
    inflateEnd(&stream);
    return out;
}

std::int32_t TcpBuffer::ReadInt32(std::span<const std::uint8_t> bs, std::size_t offset) {
    // Comparing the remaining size avoids computing offset + 4, which could wrap for a huge
    // offset.
    if (offset > bs.size() || bs.size() - offset < 4)
        throw std::out_of_range(fmt::format("TcpBuffer.ReadInt32: offset {} in {} bytes", offset, bs.size()));
    return static_cast<std::int32_t>((std::uint32_t{bs[offset]} << 24) |
                                     (std::uint32_t{bs[offset + 1]} << 16) |
                                     (std::uint32_t{bs[offset + 2]} << 8) | std::uint32_t{bs[offset + 3]});
}

std::int16_t TcpBuffer::ReadInt16(std::span<const std::uint8_t> bs, std::size_t offset) {
    if (offset > bs.size() || bs.size() - offset < 2)
        throw std::out_of_range(fmt::format("TcpBuffer.ReadInt16: offset {} in {} bytes", offset, bs.size()));
    // The bytes FF FE form 65534, which the cast turns into -2.
    return static_cast<std::int16_t>((bs[offset] << 8) | bs[offset + 1]);
}

void MemorySource::Append(std::span<const std::uint8_t> bytes) {
    // Waiting until half is read bounds the cost: with 100 bytes held and 60 read, the erase moves
    // only the 40 left. An erase moves no more bytes than were already consumed.
    if (_position > 0 && _position >= _bytes.size() / 2) { // drop what was read, so the buffer stays small
        _bytes.erase(_bytes.begin(), _bytes.begin() + static_cast<std::ptrdiff_t>(_position));
        _position = 0;
    }
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
}

void MemorySource::Read(std::uint8_t* out, std::size_t n) {
    // _position never passes the end, so the subtraction cannot wrap. On failure nothing is
    // consumed.
    if (_bytes.size() - _position < n)
        throw std::out_of_range(
            fmt::format("MemorySource: {} bytes asked, {} held", n, _bytes.size() - _position));
    std::memcpy(out, _bytes.data() + _position, n);
    _position += n;
}

} // namespace Game::Net
