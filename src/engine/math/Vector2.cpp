/*
 * Implements the Vector2 operations that need bounds checks, square roots, trigonometry or the
 * Mathf helpers. Lengths of about 1e-5 or less count as zero in both normalized() and Angle, and
 * SignedAngle takes its size from Angle.
 */
#include "engine/math/Vector2.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

float& Vector2::operator[](int index) {
    return detail::ComponentAt<float, 2>({&x, &y}, index, "Vector2");
}

float Vector2::operator[](int index) const {
    // The cast only reuses the checked lookup above; the component is returned by value, so
    // nothing is modified.
    return const_cast<Vector2&>(*this)[index];
}

Vector2 Vector2::normalized() const {
    const float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero;
}

std::string Vector2::ToString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(x), static_cast<double>(y));
    return buf;
}

float Vector2::Distance(const Vector2& a, const Vector2& b) {
    return (a - b).magnitude();
}

Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
    const Vector2 delta = target - current;
    const float sqr = delta.sqrMagnitude();
    // A negative step moves away from the target, so its sign is tested before squaring hides it.
    // The zero test also prevents a division by zero below.
    if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + delta / std::sqrt(sqr) * maxDistanceDelta;
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
    // Same notion of "near zero" as normalized().
    const float sqrFrom = from.sqrMagnitude();
    const float sqrTo = to.sqrMagnitude();
    if (sqrFrom <= 1e-10f || sqrTo <= 1e-10f) return 0.0f;
    const float denominator = std::sqrt(sqrFrom * sqrTo);
    // Rounding can push the quotient slightly past 1, where acos would return NaN.
    const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    const float crossZ = from.x * to.y - from.y * to.x;
    // Positive is counter-clockwise with x right and y up: (1, 0) to (0, 1) gives +90.
    return Angle(from, to) * Mathf::Sign(crossZ);
}

Vector2 Vector2::Project(const Vector2& v, const Vector2& onNormal) {
    const float sqr = Dot(onNormal, onNormal);
    if (sqr < 1e-30f) return zero;
    // Dividing by the squared length lets onNormal have non-unit length: (3, 4) onto (2, 0) scales
    // by 6 / 4 and gives (3, 0).
    return onNormal * (Dot(v, onNormal) / sqr);
}

Vector2 Vector2::Reflect(const Vector2& inDirection, const Vector2& inNormal) {
    // inNormal must be unit length, since nothing here divides by its length.
    return inDirection - 2.0f * Dot(inNormal, inDirection) * inNormal;
}

Vector2 Vector2::Min(const Vector2& a, const Vector2& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
}

Vector2 Vector2::Max(const Vector2& a, const Vector2& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
    const float sqr = v.sqrMagnitude();
    // Past this test sqr is above zero, so the division is defined: (3, 4) limited to 2 becomes
    // (1.2, 1.6).
    if (sqr <= maxLength * maxLength) return v;
    return v / std::sqrt(sqr) * maxLength;
}

} // namespace Engine
