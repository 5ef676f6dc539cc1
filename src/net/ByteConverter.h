/*
 * Reverses the bytes of 16-, 32- and 64-bit values when the host's order differs from the wanted
 * one. Signed integers and floating-point values pass through an unsigned type of the same width,
 * so a single loop does the work for them. Reversal undoes itself, so the same call converts both
 * to and from a given order.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace Game::Net {

// Conversions between the host's byte order and big- or little-endian order.
class ByteConverter {
public:
    ByteConverter() = delete;

    static std::int32_t swapByteOrder(std::int32_t v) {
        return static_cast<std::int32_t>(Swap(static_cast<std::uint32_t>(v)));
    }
    static std::uint16_t swapByteOrder(std::uint16_t v) { return Swap(v); }
    static std::uint32_t swapByteOrder(std::uint32_t v) { return Swap(v); }
    static std::int64_t swapByteOrder(std::int64_t v) {
        return static_cast<std::int64_t>(Swap(static_cast<std::uint64_t>(v)));
    }
    static double swapByteOrder(double v) {
        return std::bit_cast<double>(Swap(std::bit_cast<std::uint64_t>(v)));
    }
    static float swapByteOrder(float v) {
        return std::bit_cast<float>(Swap(std::bit_cast<std::uint32_t>(v)));
    }

    template <class T> static T GetBigEndian(T v) { return kLittle ? swapByteOrder(v) : v; }
    template <class T> static T GetLittleEndian(T v) { return kLittle ? v : swapByteOrder(v); }
    // Turns a big-endian value read as host order into the host value.
    static std::int64_t GetLocalEndian(std::int64_t v) { return GetBigEndian(v); }

private:
    static constexpr bool kLittle = std::endian::native == std::endian::little;
    template <class U> static U Swap(U v) {
        static_assert(sizeof(U) <= 8);
        U out = 0;
        // Takes the lowest byte of v and shifts the bytes taken earlier up: 0x1234 gives 0x34,
        // then 0x3412.
        for (std::size_t i = 0; i < sizeof(U); ++i) {
            out = static_cast<U>((out << 8) | (v & 0xFF));
            v = static_cast<U>(v >> 8);
        }
        return out;
    }
};

} // namespace Game::Net
