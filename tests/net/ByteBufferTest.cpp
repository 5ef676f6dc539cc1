/*
 * Checks the exact bytes ByteBuffer writes for each kind of value, that they read back, and the
 * byte swaps of ByteConverter. Integers and counts come out little-endian, floats and doubles
 * big-endian. A buffer here is either a writer, flushed before ToBytes, or a reader built over
 * given bytes. Reads past the end throw and leave the position where it was.
 */
#include "net/ByteBuffer.h"
#include "net/ByteConverter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Game::Net;
using Bytes = std::vector<std::uint8_t>;

TEST(ByteConverterTest, BigEndianReversesOnThisHostAndSwappingTwiceRestores) {
    // On a big-endian host GetBigEndian would have nothing to swap and GetLittleEndian would, so
    // the numbers below would not hold.
    static_assert(std::endian::native == std::endian::little,
                  "these expectations are for a little-endian host");
    EXPECT_EQ(ByteConverter::GetBigEndian(std::int32_t{0x04030201}), 0x01020304);
    EXPECT_EQ(ByteConverter::GetBigEndian(std::uint16_t{0x0102}), 0x0201);
    EXPECT_EQ(ByteConverter::GetBigEndian(std::int64_t{0x0102030405060708}), 0x0807060504030201);
    EXPECT_EQ(ByteConverter::GetLittleEndian(std::uint32_t{0x01020304}), 0x01020304u);
    EXPECT_EQ(ByteConverter::GetLocalEndian(ByteConverter::GetBigEndian(std::int64_t{-5})), -5);
    EXPECT_EQ(ByteConverter::swapByteOrder(ByteConverter::swapByteOrder(std::int32_t{-123456})), -123456);
    const float swapped = ByteConverter::GetBigEndian(1.5f);
    std::uint32_t a, b;
    const float one = 1.5f;
    // Compared as raw bits: 1.5f is 0x3FC00000, and the swapped pattern 0x0000C03F is a tiny
    // number that says little as a float.
    std::memcpy(&a, &one, 4);
    std::memcpy(&b, &swapped, 4);
    EXPECT_EQ(b, ByteConverter::swapByteOrder(a));
    EXPECT_EQ(ByteConverter::GetBigEndian(swapped), 1.5f);
    EXPECT_EQ(ByteConverter::swapByteOrder(ByteConverter::swapByteOrder(2.25)), 2.25);
}

TEST(ByteBufferTest, EachValueHasItsEncodingAndReadsBack) {
    // A row writes one value, compares the bytes and then reads from a new buffer over the
    // expected bytes, so a mistake made alike in writing and reading still shows.
    struct Row {
        const char* what;
        std::function<void(ByteBuffer&)> write;
        Bytes bytes;
        std::function<void(ByteBuffer&)> check;
    } rows[] = {
        {"byte",
         [](ByteBuffer& b) { b.WriteByte(0xAB); },
         {0xAB},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadByte(), 0xAB); }},
        {"short",
         [](ByteBuffer& b) { b.WriteShort(0x0102); },
         {0x02, 0x01},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadShort(), 0x0102); }},
        {"int",
         [](ByteBuffer& b) { b.WriteInt(-2); },
         {0xFE, 0xFF, 0xFF, 0xFF},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadInt(), -2); }},
        {"long",
         [](ByteBuffer& b) { b.WriteLong(0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadLong(), 0x0102030405060708); }},
        {"float",
         [](ByteBuffer& b) { b.WriteFloat(1.5f); },
         {0x3F, 0xC0, 0, 0},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadFloat(), 1.5f); }},
        {"double",
         [](ByteBuffer& b) { b.WriteDouble(-2.0); },
         {0xC0, 0, 0, 0, 0, 0, 0, 0},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadDouble(), -2.0); }},
        {"string",
         [](ByteBuffer& b) { b.WriteString("h\xC3\xA9"); },
         {3, 0, 'h', 0xC3, 0xA9},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), "h\xC3\xA9"); }},
        {"empty string",
         [](ByteBuffer& b) { b.WriteString(""); },
         {0, 0},
         [](ByteBuffer& b) { EXPECT_EQ(b.ReadString(), ""); }},
        {"bytes",
         [](ByteBuffer& b) {
             // The temporary vector lives until the end of the full expression, so the span stays
             // valid during the call.
             b.WriteBytes(std::span<const std::uint8_t>(Bytes{9, 8}));
         },
         {2, 0, 0, 0, 9, 8},
         [](ByteBuffer& b) {
             // The extra parentheses keep the comma inside the braces from splitting the macro's
             // arguments.
             EXPECT_EQ(b.ReadBytes(), (Bytes{9, 8}));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ByteBuffer writer;
        r.write(writer);
        writer.Flush();
        EXPECT_EQ(writer.ToBytes(), r.bytes);
        ByteBuffer reader(r.bytes);
        r.check(reader);
        EXPECT_THROW(reader.ReadByte(), std::out_of_range); // nothing left
    }
}

TEST(ByteBufferTest, ErrorsForMisuse) {
    ByteBuffer writer;
    EXPECT_THROW(writer.WriteBytes(std::optional<Bytes>()), std::invalid_argument);
    // The count in front of a string has two bytes and goes up to 65535, so 70000 cannot be
    // written.
    EXPECT_THROW(writer.WriteString(std::string(70000, 'x')), std::length_error);
    EXPECT_THROW(writer.ReadInt(), std::logic_error);
    ByteBuffer reader(Bytes{1, 0, 0});
    EXPECT_THROW(reader.ReadInt(), std::out_of_range);
    ByteBuffer lying(Bytes{5, 0, 'a'}); // says 5 bytes, holds 1
    EXPECT_THROW(lying.ReadString(), std::out_of_range);
    // The count reads as -1; taken as unsigned it would ask for 4294967295 bytes.
    ByteBuffer negative(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_THROW(negative.ReadBytes(), std::out_of_range);
    writer.Close();
    EXPECT_THROW(writer.WriteByte(1), std::logic_error);
    EXPECT_THROW(writer.ToBytes(), std::logic_error);
}

// A read that runs past the end fails whole: the reads after it start where it started, not inside the
// value (a text's count read, its bytes missing).
TEST(ByteBufferTest, FailedReadConsumesNothing) {
    struct Row {
        const char* what;
        Bytes bytes;
        std::function<void(ByteBuffer&)> read;
    };
    // The text's count is 0x0114, that is 276, with one byte behind it; the long has three of its
    // eight bytes.
    const Row rows[] = {
        {"text longer than the rest", {0x14, 0x01, 7}, [](ByteBuffer& b) { b.ReadString(); }},
        {"bytes longer than the rest", {3, 0, 0, 0, 7}, [](ByteBuffer& b) { b.ReadBytes(); }},
        {"negative byte count", {0xFF, 0xFF, 0xFF, 0xFF, 7}, [](ByteBuffer& b) { b.ReadBytes(); }},
        {"long past the end", {7, 0, 0}, [](ByteBuffer& b) { b.ReadLong(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ByteBuffer reader(r.bytes);
        EXPECT_THROW(r.read(reader), std::out_of_range);
        // The first byte comes back, so the position was restored. Had the count been consumed,
        // the first three rows would give 7 here.
        EXPECT_EQ(reader.ReadByte(), r.bytes[0]);
    }
}
