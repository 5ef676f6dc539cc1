/*
 * Provides a two-float value type whose arithmetic is written as small functions, most of them
 * returning new vectors. Compound assignments go through the binary operators, and the in-place
 * Normalize and the static one both go through normalized(), so a change there reaches both. The
 * shared constants are declared inside the struct and defined below it, where the type is
 * complete.
 */
#pragma once

#include <cmath>
#include <string>

namespace Engine {

// Two-component vector: interface pixels, texture coordinates, stick input.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    // Declared const here and defined after the struct: a constexpr member of type Vector2 would
    // need the type to be complete at this point.
    static const Vector2 zero;
    static const Vector2 one;
    static const Vector2 up;
    static const Vector2 down;
    static const Vector2 left;
    static const Vector2 right;

    // Throws std::out_of_range for an index other than 0 or 1.
    float& operator[](int index);
    float operator[](int index) const;

    // Skips the square root, so it suits comparing lengths: compare it with the squared limit,
    // such as 25 for a length of 5.
    float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Zero when the magnitude is 1e-5 or less.
    Vector2 normalized() const;
    void Normalize() { *this = normalized(); }
    void Scale(const Vector2& scale) {
        x *= scale.x;
        y *= scale.y;
    }
    void Set(float newX, float newY) {
        x = newX;
        y = newY;
    }
    std::string ToString() const;

    // Returns a unit copy and leaves v alone, while the overload without parameters changes the
    // object itself. Scale has the same pair of forms.
    static Vector2 Normalize(const Vector2& v) { return v.normalized(); }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b);
    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
    // t is used as given, so values outside 0 to 1 extrapolate: from x = 0 to x = 10, t = 1.5
    // gives 15.
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta);
    // Unsigned angle in degrees; 0 when either vector is near zero.
    static float Angle(const Vector2& from, const Vector2& to);
    // Positive when `to` is counter-clockwise from `from` (x right, y up).
    static float SignedAngle(const Vector2& from, const Vector2& to);
    static Vector2 Project(const Vector2& v, const Vector2& onNormal);
    static Vector2 Reflect(const Vector2& inDirection, const Vector2& inNormal);
    // A quarter turn counter-clockwise with the length kept: right (1, 0) becomes up (0, 1).
    static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
    static Vector2 Min(const Vector2& a, const Vector2& b);
    static Vector2 Max(const Vector2& a, const Vector2& b);
    static Vector2 ClampMagnitude(const Vector2& v, float maxLength);

    friend constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(const Vector2& v) { return {-v.x, -v.y}; }
    friend constexpr Vector2 operator+(const Vector2& v) { return v; }
    friend constexpr Vector2 operator*(const Vector2& v, float d) { return {v.x * d, v.y * d}; }
    friend constexpr Vector2 operator*(float d, const Vector2& v) { return {v.x * d, v.y * d}; }
    friend constexpr Vector2 operator/(const Vector2& v, float d) { return {v.x / d, v.y / d}; }
    Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
    Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
    Vector2& operator*=(float d) { return *this = *this * d; }
    Vector2& operator/=(float d) { return *this = *this / d; }

    // Approximate: the squared distance is below 1e-5 squared.
    friend constexpr bool operator==(const Vector2& a, const Vector2& b) {
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        // Not transitive, so unsuitable as key equality: x values 0, 0.000008 and 0.000016 match
        // their neighbours, but the first and last differ. A NaN component makes the result false,
        // even against itself.
        return dx * dx + dy * dy < 1e-5f * 1e-5f;
    }
    friend constexpr bool operator!=(const Vector2& a, const Vector2& b) { return !(a == b); }
};

// inline lets several source files include these definitions and still share one object per
// constant.
inline constexpr Vector2 Vector2::zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::one{1.0f, 1.0f};
inline constexpr Vector2 Vector2::up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::right{1.0f, 0.0f};

} // namespace Engine
