#pragma once

#include "engine/math/Vector3.h"

#include <string>

namespace Engine {

// Rotation as a unit quaternion, angles in degrees. Left-handed: a positive turn is clockwise seen
// from the axis tip, so +90 about up turns forward into right, +90 about x turns forward into down and
// +90 about z turns right into up. Composition applies right to left: (a * b) * v == a * (b * v).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // Default is the identity, not the all-zero quaternion.
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quaternion identity;

    // Throws std::out_of_range for an index outside 0..3.
    float& operator[](int index);
    float operator[](int index) const;

    // Turns z about z first, then x about x, then y about y: Euler(x, y, z) == Y * X * Z.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& euler) { return Euler(euler.x, euler.y, euler.z); }
    // Each angle in [0, 360). At gimbal lock (x at +-90) the z angle reads back as 0.
    Vector3 eulerAngles() const;

    // A zero axis gives the identity.
    static Quaternion AngleAxis(float angle, const Vector3& axis);
    // Angle in [0, 360]; axis is unit length, right for (near) identity.
    void ToAngleAxis(float& angle, Vector3& axis) const;
    // Forward along `forward`, up as close to `up` as possible. A zero forward gives the identity;
    // an up parallel to forward falls back to the shortest turn from world forward.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up);
    // Shortest turn of direction `fromDirection` onto `toDirection`; opposite directions turn 180
    // degrees about some perpendicular axis.
    static Quaternion FromToRotation(const Vector3& fromDirection, const Vector3& toDirection);
    static Quaternion Inverse(const Quaternion& q);
    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Degrees between two rotations; exactly 0 when |dot| > 0.999999.
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Turns at most maxDegreesDelta towards `to`; returns `to` itself once within reach.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    // Shorter way round; t clamped to [0, 1] (the Unclamped variants extrapolate).
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear blend, shorter way round; cheaper than Slerp, not constant speed.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // A (near) zero quaternion normalises to the identity.
    static Quaternion Normalize(const Quaternion& q);
    void Normalize() { *this = Normalize(*this); }
    Quaternion normalized() const { return Normalize(*this); }

    std::string ToString() const;

    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend Vector3 operator*(const Quaternion& q, const Vector3& v);
    Quaternion& operator*=(const Quaternion& o) { return *this = *this * o; }

    // Same rotation (and same sign): dot > 0.999999.
    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
        return Dot(a, b) > 0.999999f;
    }
    friend constexpr bool operator!=(const Quaternion& a, const Quaternion& b) { return !(a == b); }
};

inline constexpr Quaternion Quaternion::identity{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace Engine
