/*
 * Implements the runtime-checked component access, text output and clamped blend of the float
 * colour.
 */
#include "engine/math/Color.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

float& Color::operator[](int index) {
    return detail::ComponentAt<float, 4>({&r, &g, &b, &a}, index, "Color");
}

float Color::operator[](int index) const {
    // The const overload reuses the checked lookup; the cast is harmless because the reference is
    // only read.
    return const_cast<Color&>(*this)[index];
}

std::string Color::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(r),
                  static_cast<double>(g), static_cast<double>(b), static_cast<double>(a));
    return buf;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
    // Clamping t keeps the blend between x and y.
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
}

} // namespace Engine
