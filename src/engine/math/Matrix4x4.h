#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

#include <string>

namespace Engine {

// 4x4 matrix acting on column vectors (M * v). mRC is row R, column C; storage is column-major, so
// the fields run m00 m10 m20 m30 (column 0), m01 ... (column 1) and so on.
//
// Projection matrices follow the OpenGL convention: view space looks along -z (the view matrix is the
// inverse of the camera's TRS with z negated, i.e. Scale(1, 1, -1) * TRS(...).inverse()), and clip
// space maps the visible volume to [-1, 1] on all three axes, near plane at z = -1.
struct Matrix4x4 {
    float m00 = 0.0f, m10 = 0.0f, m20 = 0.0f, m30 = 0.0f;
    float m01 = 0.0f, m11 = 0.0f, m21 = 0.0f, m31 = 0.0f;
    float m02 = 0.0f, m12 = 0.0f, m22 = 0.0f, m32 = 0.0f;
    float m03 = 0.0f, m13 = 0.0f, m23 = 0.0f, m33 = 0.0f;

    // Default is the zero matrix.
    constexpr Matrix4x4() = default;
    constexpr Matrix4x4(const Vector4& column0, const Vector4& column1, const Vector4& column2,
                        const Vector4& column3)
        : m00(column0.x), m10(column0.y), m20(column0.z), m30(column0.w), m01(column1.x), m11(column1.y),
          m21(column1.z), m31(column1.w), m02(column2.x), m12(column2.y), m22(column2.z), m32(column2.w),
          m03(column3.x), m13(column3.y), m23(column3.z), m33(column3.w) {}

    static const Matrix4x4 identity;
    static const Matrix4x4 zero;

    // Throw std::out_of_range naming the bad row, column or index (0..3, or 0..15 column-major).
    float& operator()(int row, int column);
    float operator()(int row, int column) const;
    float& operator[](int index);
    float operator[](int index) const;
    Vector4 GetColumn(int index) const;
    Vector4 GetRow(int index) const;
    void SetColumn(int index, const Vector4& column);
    void SetRow(int index, const Vector4& row);

    // Full multiply with the projective divide by the resulting w.
    Vector3 MultiplyPoint(const Vector3& point) const;
    // Affine transform of a point (ignores the bottom row): fast path for TRS matrices.
    Vector3 MultiplyPoint3x4(const Vector3& point) const;
    // Upper 3x3 only: no translation.
    Vector3 MultiplyVector(const Vector3& vector) const;

    // Translation * rotation * scale: scales first, then rotates, then moves.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& vector);
    static Matrix4x4 Rotate(const Quaternion& rotation);
    static Matrix4x4 Scale(const Vector3& vector);
    // Places an object at `from` with its forward towards `to` and its up as close to `up` as possible
    // (a TRS with unit scale); `to == from` keeps the identity rotation.
    static Matrix4x4 LookAt(const Vector3& from, const Vector3& to, const Vector3& up);
    // fieldOfView: vertical, degrees. Throws std::invalid_argument for a zero aspect, equal clip
    // planes or a field of view that is not in (0, 180).
    static Matrix4x4 Perspective(float fieldOfView, float aspect, float zNear, float zFar);
    // Throws std::invalid_argument when a pair of opposite planes coincides.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    // The zero matrix when not invertible.
    Matrix4x4 inverse() const;
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;
    // Rotation of the upper 3x3 with the scale divided out.
    Quaternion rotation() const;
    // Column lengths of the upper 3x3; x is negative when the 3x3 mirrors, so that
    // TRS(position, rotation(), lossyScale()) rebuilds a TRS matrix.
    Vector3 lossyScale() const;

    // Four rows, five decimals, tab-separated.
    std::string ToString() const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& m, const Vector4& v);
    // Column-wise Vector4 equality (approximate).
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
    friend bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

private:
    [[noreturn]] static void ThrowIndex(const char* what, int value, int count);
};

inline constexpr Matrix4x4 Matrix4x4::identity{
    Vector4{1.0f, 0.0f, 0.0f, 0.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f},
    Vector4{0.0f, 0.0f, 0.0f, 1.0f}};
inline constexpr Matrix4x4 Matrix4x4::zero{};

} // namespace Engine
