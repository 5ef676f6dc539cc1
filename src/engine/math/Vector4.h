/*
 * Provides a four-float value type in which w takes part in the arithmetic on equal terms with x,
 * y and z. Shorter vectors enter with the absent components at 0 and leave by dropping the extra
 * ones, and those conversions must be written out. Operators and static functions return new
 * values, while compound assignments, Set and the member forms of Scale and Normalize change the
 * object.
 */
#pragma once

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <cmath>
#include <string>

namespace Engine {

// Four-component vector: homogeneous points, shader vector properties.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Starts at 0, and the constructors that take no w leave it so; a point needs w = 1 passed
    // explicitly.
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Not explicit, so a braced list of three floats converts to a Vector4 with w = 0 where one is
    // expected.
    constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Explicit so that `matrix * vector3` cannot silently become a direction (w = 0).
    explicit constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}
    explicit constexpr Vector4(const Vector2& v) : x(v.x), y(v.y) {}
    // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), so a projected point must be
    // divided by w beforehand.
    explicit constexpr operator Vector3() const { return {x, y, z}; }
    explicit constexpr operator Vector2() const { return {x, y}; }

    static const Vector4 zero;
    static const Vector4 one;

    // Throws std::out_of_range for an index outside 0..3.
    float& operator[](int index);
    float operator[](int index) const;

    // Includes w, so (3, 4, 0, 12) has a squared length of 169 and a length of 13.
    float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero when the magnitude is 1e-5 or less.
    Vector4 normalized() const;
    void Normalize() { *this = normalized(); }
    void Scale(const Vector4& scale) {
        x *= scale.x;
        y *= scale.y;
        z *= scale.z;
        w *= scale.w;
    }
    void Set(float newX, float newY, float newZ, float newW) {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    std::string ToString() const;

    static Vector4 Normalize(const Vector4& v) { return v.normalized(); }
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    // For a plane held as normal and offset, a point with w = 1 adds the offset to the result, and
    // a direction with w = 0 leaves it out.
    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static float Distance(const Vector4& a, const Vector4& b);
    static Vector4 Lerp(const Vector4& a, const Vector4& b, float t);
    // w is blended as well: two points with w = 1 give a point with w = 1, while blending a point
    // and a direction at t = 0.5 gives w = 0.5.
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    }
    static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta);
    static Vector4 Project(const Vector4& v, const Vector4& onNormal);
    static Vector4 Min(const Vector4& a, const Vector4& b);
    static Vector4 Max(const Vector4& a, const Vector4& b);
    static Vector4 ClampMagnitude(const Vector4& v, float maxLength);

    // Adding two points with w = 1 gives w = 2; add an offset with w = 0 to keep a point a point.
    friend constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    }
    // Two points with w = 1 subtract to w = 0, which is the form of a direction.
    friend constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    }
    friend constexpr Vector4 operator-(const Vector4& v) { return {-v.x, -v.y, -v.z, -v.w}; }
    friend constexpr Vector4 operator+(const Vector4& v) { return v; }
    // Scales w too, so a homogeneous point still stands for the same position once divided by w.
    friend constexpr Vector4 operator*(const Vector4& v, float d) {
        return {v.x * d, v.y * d, v.z * d, v.w * d};
    }
    friend constexpr Vector4 operator*(float d, const Vector4& v) {
        return {v.x * d, v.y * d, v.z * d, v.w * d};
    }
    friend constexpr Vector4 operator/(const Vector4& v, float d) {
        return {v.x / d, v.y / d, v.z / d, v.w / d};
    }
    Vector4& operator+=(const Vector4& o) { return *this = *this + o; }
    Vector4& operator-=(const Vector4& o) { return *this = *this - o; }
    Vector4& operator*=(float d) { return *this = *this * d; }
    Vector4& operator/=(float d) { return *this = *this / d; }

    // Approximate: the squared distance is below 1e-5 squared.
    friend constexpr bool operator==(const Vector4& a, const Vector4& b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        const float dz = a.z - b.z;
        const float dw = a.w - b.w;
        // w counts, so a point and a direction with equal x, y and z differ. The comparison is
        // strict and false for NaN, which makes != true.
        return dx * dx + dy * dy + dz * dz + dw * dw < 1e-5f * 1e-5f;
    }
    friend constexpr bool operator!=(const Vector4& a, const Vector4& b) { return !(a == b); }
};

inline constexpr Vector4 Vector4::zero{0.0f, 0.0f, 0.0f, 0.0f};
// Sets w to 1 along with the rest, so its length is 2.
inline constexpr Vector4 Vector4::one{1.0f, 1.0f, 1.0f, 1.0f};

} // namespace Engine
