/*
 * Computes the four-component operations that need a root, a checked index, text or the Mathf
 * helpers. w counts like the other three components throughout, in lengths, projections and limits
 * alike, so homogeneous points get no special treatment.
 */
#include "engine/math/Vector4.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

float& Vector4::operator[](int index) {
    return detail::ComponentAt<float, 4>({&x, &y, &z, &w}, index, "Vector4");
}

float Vector4::operator[](int index) const {
    return const_cast<Vector4&>(*this)[index];
}

Vector4 Vector4::normalized() const {
    const float mag = magnitude();
    // The length includes w: (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0, 0.8). A NaN length
    // fails the comparison and gives zero.
    return mag > 1e-5f ? *this / mag : zero;
}

std::string Vector4::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z), static_cast<double>(w));
    return buf;
}

float Vector4::Distance(const Vector4& a, const Vector4& b) {
    return (a - b).magnitude();
}

Vector4 Vector4::Lerp(const Vector4& a, const Vector4& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector4 Vector4::MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
    const Vector4 delta = target - current;
    const float sqr = delta.sqrMagnitude();
    // Returning target itself avoids rounding drift on arrival, and the zero test prevents 0 / 0
    // below when the step is negative.
    if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + delta / std::sqrt(sqr) * maxDistanceDelta;
}

Vector4 Vector4::Project(const Vector4& v, const Vector4& onNormal) {
    const float sqr = Dot(onNormal, onNormal);
    // Stops a division by a vanishing squared length; longer normals of any length work, since the
    // quotient cancels their scale.
    if (sqr < 1e-30f) return zero;
    return onNormal * (Dot(v, onNormal) / sqr);
}

Vector4 Vector4::Min(const Vector4& a, const Vector4& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
}

Vector4 Vector4::Max(const Vector4& a, const Vector4& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
}

Vector4 Vector4::ClampMagnitude(const Vector4& v, float maxLength) {
    const float sqr = v.sqrMagnitude();
    if (sqr <= maxLength * maxLength) return v;
    // Reached only when sqr exceeds a square, so the root is above zero.
    return v / std::sqrt(sqr) * maxLength;
}

} // namespace Engine
