/*
 * Converts between float and byte colours and blends byte colours. Values headed for a byte are
 * brought into range first and then rounded through Mathf::Round, so the narrowing casts do not
 * wrap.
 */
#include "engine/math/Color32.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

std::uint8_t ToByte(float unit) {
    // 0.5 scales to 127.5, which rounds to the even 128; without the clamp, 2.0 would scale to 510
    // and not fit a byte.
    return static_cast<std::uint8_t>(Mathf::Round(Mathf::Clamp01(unit) * 255.0f));
}

std::uint8_t LerpByte(std::uint8_t x, std::uint8_t y, float t) {
    // Needs t in [0, 1], which Lerp ensures: 200 to 100 at t = 0.25 gives 175.
    return static_cast<std::uint8_t>(Mathf::Round(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
}
} // namespace

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32::operator Color() const {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

std::uint8_t& Color32::operator[](int index) {
    return detail::ComponentAt<std::uint8_t, 4>({&r, &g, &b, &a}, index, "Color32");
}

std::uint8_t Color32::operator[](int index) const {
    return const_cast<Color32&>(*this)[index];
}

Color32 Color32::Lerp(const Color32& x, const Color32& y, float t) {
    const float s = Mathf::Clamp01(t);
    return {LerpByte(x.r, y.r, s), LerpByte(x.g, y.g, s), LerpByte(x.b, y.b, s), LerpByte(x.a, y.a, s)};
}

std::string Color32::ToString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "RGBA(%u, %u, %u, %u)", static_cast<unsigned>(r), static_cast<unsigned>(g),
                  static_cast<unsigned>(b), static_cast<unsigned>(a));
    return buf;
}

} // namespace Engine
