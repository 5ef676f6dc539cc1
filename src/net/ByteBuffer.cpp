/*
 * Builds or reads a binary message body held in one byte vector. The constructor fixes the
 * direction, and Expect rejects calls for the other direction or after Close. Numbers are appended
 * through Put and taken through TakeSpan, which checks the bounds and moves the read position.
 * Counted values are made of a number followed by raw bytes, so a reader has to make its calls in
 * the order the writer made them.
 */
#include "net/ByteBuffer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Game::Net {

namespace {
// Byte order of the host; Put and Take compare it with the wanted order to decide whether to swap.
constexpr bool kLittle = std::endian::native == std::endian::little;
}

ByteBuffer::ByteBuffer() : _mode(Mode::Write) {}

ByteBuffer::ByteBuffer(std::span<const std::uint8_t> data)
    : _mode(Mode::Read), _bytes(data.begin(), data.end()) {}

void ByteBuffer::Expect(Mode mode) const {
    // Tested before the direction, so a closed buffer reports that it was closed whichever
    // operation is tried.
    if (_mode == Mode::Closed) throw std::logic_error("ByteBuffer: used after Close");
    if (_mode != mode)
        throw std::logic_error(mode == Mode::Read ? "ByteBuffer: made for writing, cannot read"
                                                  : "ByteBuffer: made for reading, cannot write");
}

// A number's bytes: `reverse` false writes them least significant first, true most significant first.
void ByteBuffer::Put(const void* bytes, std::size_t n, bool reverse) {
    Expect(Mode::Write);
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    const std::size_t at = _bytes.size();
    _bytes.insert(_bytes.end(), p, p + n);
    // Bytes are swapped when the host's order differs from the wanted one. On a little-endian host
    // WriteInt(1) has reverse false and stays 01 00 00 00, while WriteFloat(1.0f) has reverse true
    // and turns 00 00 80 3F into 3F 80 00 00. On a big-endian host the two cases trade places.
    if (reverse == kLittle) std::reverse(_bytes.begin() + static_cast<std::ptrdiff_t>(at), _bytes.end());
}

// Returns a pointer into the buffer itself, so callers copy the bytes out at once; Close
// invalidates it.
const std::uint8_t* ByteBuffer::TakeSpan(std::size_t n) {
    Expect(Mode::Read);
    // The position stays within the size, so this subtraction cannot wrap, whereas adding a huge n
    // to the position could. The position moves after the check, so a refused read leaves it
    // unchanged.
    if (_bytes.size() - _position < n)
        throw std::out_of_range(fmt::format("ByteBuffer: reading {} bytes at {} passes the end ({} bytes)", n,
                                            _position, _bytes.size()));
    const std::uint8_t* p = _bytes.data() + _position;
    _position += n;
    return p;
}

void ByteBuffer::Take(void* bytes, std::size_t n, bool reverse) {
    const std::uint8_t* p = TakeSpan(n);
    auto* out = static_cast<std::uint8_t*>(bytes);
    std::memcpy(out, p, n);
    // The swap is done on the caller's copy, so the stored bytes stay as received and can be read
    // again after a rewind.
    if (reverse == kLittle) std::reverse(out, out + n);
}

void ByteBuffer::WriteByte(std::uint8_t v) {
    Put(&v, 1, false);
}
void ByteBuffer::WriteShort(std::uint16_t v) {
    Put(&v, 2, false);
}
void ByteBuffer::WriteInt(std::int32_t v) {
    Put(&v, 4, false);
}
void ByteBuffer::WriteLong(std::int64_t v) {
    Put(&v, 8, false);
}
void ByteBuffer::WriteFloat(float v) {
    Put(&v, 4, true);
}
void ByteBuffer::WriteDouble(double v) {
    Put(&v, 8, true);
}

void ByteBuffer::WriteString(std::string_view v) {
    // Checked before the count is written, so a text that is too long leaves the buffer unchanged.
    // The limit counts bytes, not characters: "abc" becomes 03 00 61 62 63.
    if (v.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::length_error(
            fmt::format("ByteBuffer.WriteString: v is {} bytes, at most 65535", v.size()));
    WriteShort(static_cast<std::uint16_t>(v.size()));
    Expect(Mode::Write);
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    _bytes.insert(_bytes.end(), p, p + v.size());
}

void ByteBuffer::WriteBytes(const std::optional<std::vector<std::uint8_t>>& v) {
    // Absent and empty differ: an empty array is valid and is written as a count of 0 with nothing
    // after it.
    if (!v) throw std::invalid_argument("ByteBuffer.WriteBytes: v is absent");
    WriteBytes(std::span<const std::uint8_t>(*v));
}

void ByteBuffer::WriteBytes(std::span<const std::uint8_t> v) {
    // The count is written as a signed 32-bit number, and ReadBytes refuses negative counts, so
    // the limit is the largest signed value.
    if (v.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("ByteBuffer.WriteBytes: v is longer than 2147483647 bytes");
    WriteInt(static_cast<std::int32_t>(v.size()));
    Expect(Mode::Write);
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    _bytes.insert(_bytes.end(), p, p + v.size());
}

std::uint8_t ByteBuffer::ReadByte() {
    return *TakeSpan(1);
}

std::uint16_t ByteBuffer::ReadShort() {
    std::uint16_t v;
    Take(&v, 2, false);
    return v;
}

std::int32_t ByteBuffer::ReadInt() {
    std::int32_t v;
    Take(&v, 4, false);
    return v;
}

std::int64_t ByteBuffer::ReadLong() {
    std::int64_t v;
    Take(&v, 8, false);
    return v;
}

float ByteBuffer::ReadFloat() {
    float v;
    Take(&v, 4, true);
    return v;
}

double ByteBuffer::ReadDouble() {
    double v;
    Take(&v, 8, true);
    return v;
}

// A count and what it counts are one value: a failed read leaves the position before the count, so the
// reads after it do not start inside the value.
std::string ByteBuffer::ReadString() {
    const std::size_t start = _position;
    // Stays outside the try block because a failed count read has not moved the position. If the
    // count says 5 and 3 bytes remain, the read below fails and the position goes back to the
    // count.
    const std::uint16_t n = ReadShort();
    try {
        const std::uint8_t* p = TakeSpan(n);
        return std::string(reinterpret_cast<const char*>(p), n);
    } catch (const std::out_of_range&) {
        _position = start;
        throw;
    }
}

std::vector<std::uint8_t> ByteBuffer::ReadBytes() {
    const std::size_t start = _position;
    const std::int32_t n = ReadInt();
    try {
        // Must come before the cast, which would turn -1 into an enormous size. Throwing
        // out_of_range sends it through the same rewind as a body that is too short.
        if (n < 0) throw std::out_of_range(fmt::format("ByteBuffer.ReadBytes: negative count {}", n));
        const std::uint8_t* p = TakeSpan(static_cast<std::size_t>(n));
        return std::vector<std::uint8_t>(p, p + n);
    } catch (const std::out_of_range&) {
        _position = start;
        throw;
    }
}

// Returns a copy and needs write mode, so it has to be called before Close.
std::vector<std::uint8_t> ByteBuffer::ToBytes() const {
    Expect(Mode::Write);
    return _bytes;
}

void ByteBuffer::Close() {
    _mode = Mode::Closed;
    _bytes.clear();
    // Clearing alone keeps the capacity; this asks the vector to give the memory back as well.
    _bytes.shrink_to_fit();
    _position = 0;
}

} // namespace Game::Net
