#pragma once

#include "engine/math/Color.h"

#include <cstdint>
#include <string>

namespace Engine {

// 8-bit-per-channel colour, as stored in textures and vertex colours.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Implicit both ways: each channel is clamped to [0, 1], scaled by 255 and rounded (halves to even).
    Color32(const Color& c);
    operator Color() const;

    // Throws std::out_of_range for an index outside 0..3.
    std::uint8_t& operator[](int index);
    std::uint8_t operator[](int index) const;

    // Channel-wise, t clamped to [0, 1], results rounded to the nearest byte.
    static Color32 Lerp(const Color32& x, const Color32& y, float t);
    // "RGBA(255, 0, 0, 255)"
    std::string ToString() const;

    friend constexpr bool operator==(const Color32& x, const Color32& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const Color32& x, const Color32& y) { return !(x == y); }
};

} // namespace Engine
