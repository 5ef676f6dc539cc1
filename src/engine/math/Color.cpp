#include "engine/math/Color.h"

#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {
[[noreturn]] void ThrowIndex(int index) {
    throw std::out_of_range("Color index " + std::to_string(index) + " is out of range (0..3)");
}
} // namespace

float& Color::operator[](int index) {
    switch (index) {
    case 0:
        return r;
    case 1:
        return g;
    case 2:
        return b;
    case 3:
        return a;
    default:
        ThrowIndex(index);
    }
}

float Color::operator[](int index) const {
    return const_cast<Color&>(*this)[index];
}

std::string Color::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(r),
                  static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    return buf;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
}

} // namespace Engine
