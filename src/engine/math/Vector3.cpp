/*
 * Computes the three-component operations that go beyond plain arithmetic: turning, following,
 * projecting, clamping and text. Lerp and Slerp limit t and hand over to their unclamped forms,
 * while ProjectOnPlane, SignedAngle and SmoothDamp build on Project, Angle and ClampMagnitude. The
 * state carried between calls is the velocity that the caller of SmoothDamp passes by reference.
 * Very short inputs are caught before a division by length, with cut-offs that differ by method.
 */
#include "engine/math/Vector3.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Any unit vector perpendicular to the unit vector `v`.
Vector3 AnyPerpendicular(const Vector3& v) {
    Vector3 p = Vector3::Cross(Vector3::up, v);
    // The cross product with up vanishes when v points along up or down, so right takes over; for
    // v = up that gives (0, 0, 1).
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(Vector3::right, v);
    return p.normalized();
}
} // namespace

float& Vector3::operator[](int index) {
    return detail::ComponentAt<float, 3>({&x, &y, &z}, index, "Vector3");
}

float Vector3::operator[](int index) const {
    // The cast only reuses the index check of the other overload; the component is read and
    // returned by value, so a const object is not written.
    return const_cast<Vector3&>(*this)[index];
}

Vector3 Vector3::normalized() const {
    const float mag = magnitude();
    return mag > 1e-5f ? *this / mag : zero;
}

std::string Vector3::ToString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z));
    return buf;
}

float Vector3::Distance(const Vector3& a, const Vector3& b) {
    return (a - b).magnitude();
}

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Vector3 Vector3::SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    const float lengthA = a.magnitude();
    const float lengthB = b.magnitude();
    // A vector this short has no usable direction, so blend in a straight line instead of dividing
    // by its length.
    if (lengthA <= 1e-5f || lengthB <= 1e-5f) return LerpUnclamped(a, b, t);
    const Vector3 dirA = a / lengthA;
    const Vector3 dirB = b / lengthB;
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const float cosine = Mathf::Clamp(Dot(dirA, dirB), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    if (angle < 1e-4f) return LerpUnclamped(a, b, t);
    // Unit vector in the plane of the turn, perpendicular to dirA and towards dirB.
    Vector3 perpendicular = dirB - dirA * cosine;
    // Opposite directions leave nothing here, since dirB + dirA is zero, and the plane of the half
    // turn is then free to choose.
    if (perpendicular.sqrMagnitude() < 1e-10f)
        perpendicular = AnyPerpendicular(dirA);
    else
        perpendicular = perpendicular.normalized();
    const float turn = angle * t;
    const Vector3 dir = dirA * std::cos(turn) + perpendicular * std::sin(turn);
    // Length changes linearly while the direction turns: from (2, 0, 0) to (0, 4, 0) at t = 0.5
    // the turn is 45 degrees and the length 3, about (2.12, 2.12, 0).
    return dir * (lengthA + (lengthB - lengthA) * t);
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 delta = target - current;
    const float sqr = delta.sqrMagnitude();
    // The sign test matters because squaring would make a negative step look like a positive one.
    // A negative step moves away from the target, and the zero test keeps the division below
    // valid.
    if (sqr == 0.0f || (maxDistanceDelta >= 0.0f && sqr <= maxDistanceDelta * maxDistanceDelta))
        return target;
    return current + delta / std::sqrt(sqr) * maxDistanceDelta;
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float k = omega * deltaTime;
    const float decay = 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k);

    // The length limit applies to the whole offset, not per axis.
    const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    const Vector3 clampedTarget = current - change;
    const Vector3 temp = (currentVelocity + omega * change) * deltaTime;
    // Uses temp from the old velocity, so temp must be computed first. The caller has to keep this
    // velocity and pass it back on the next step.
    currentVelocity = (currentVelocity - omega * temp) * decay;
    Vector3 output = clampedTarget + (change + temp) * decay;

    // Never overshoot the real target.
    if (Dot(target - current, output - target) > 0.0f) {
        output = target;
        currentVelocity = zero;
    }
    return output;
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    // Same notion of "near zero" as normalized().
    const float sqrFrom = from.sqrMagnitude();
    const float sqrTo = to.sqrMagnitude();
    if (sqrFrom <= 1e-10f || sqrTo <= 1e-10f) return 0.0f;
    const float denominator = std::sqrt(sqrFrom * sqrTo);
    const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    // The cross product gives the side of the turn: from forward to right it is up, so the result
    // about up is +90.
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    const float sqr = Dot(onNormal, onNormal);
    if (sqr < 1e-30f) return zero;
    // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2,
    // 0, 0) gives 6 / 4 = 1.5, hence (3, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqr);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}

Vector3 Vector3::Reflect(const Vector3& inDirection, const Vector3& inNormal) {
    // Expects a unit normal, as nothing here divides by its length: (1, -1, 0) against up gives
    // (1, 1, 0).
    return inDirection - 2.0f * Dot(inNormal, inDirection) * inNormal;
}

Vector3 Vector3::Min(const Vector3& a, const Vector3& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
}

Vector3 Vector3::Max(const Vector3& a, const Vector3& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    const float sqr = v.sqrMagnitude();
    if (sqr <= maxLength * maxLength) return v;
    return v / std::sqrt(sqr) * maxLength;
}

} // namespace Engine
