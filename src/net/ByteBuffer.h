#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Game::Net {

// Builds a message body (made empty) or reads one (made from bytes). Integers are little-endian, floats
// and doubles most significant byte first; texts carry a 16-bit byte count, byte arrays a 32-bit one.
// Reading past the end, or using the buffer after Close, throws std::out_of_range / std::logic_error; a
// read that fails consumes nothing.
class ByteBuffer {
public:
    ByteBuffer();
    explicit ByteBuffer(std::span<const std::uint8_t> data);

    void WriteByte(std::uint8_t v);
    void WriteShort(std::uint16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    // Throws std::length_error naming "v" when the UTF-8 text is longer than 65535 bytes.
    void WriteString(std::string_view v);
    // An absent array is an error naming "v".
    void WriteBytes(const std::optional<std::vector<std::uint8_t>>& v);
    void WriteBytes(std::span<const std::uint8_t> v);

    std::uint8_t ReadByte();
    std::uint16_t ReadShort();
    std::int32_t ReadInt();
    std::int64_t ReadLong();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    std::vector<std::uint8_t> ReadBytes();

    void Flush() {}
    std::vector<std::uint8_t> ToBytes() const;
    void Close();

private:
    enum class Mode { Write, Read, Closed };
    void Expect(Mode mode) const;
    void Put(const void* bytes, std::size_t n, bool reverse);
    void Take(void* bytes, std::size_t n, bool reverse);
    const std::uint8_t* TakeSpan(std::size_t n);

    Mode _mode;
    std::vector<std::uint8_t> _bytes;
    std::size_t _position = 0;
};

} // namespace Game::Net
