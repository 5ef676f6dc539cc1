/*
 * Implements the 4x4 matrix for column vectors: element access, building transforms and
 * projections, inversion, decomposition and products. Named fields hold the elements, and the flat
 * order is column-major, index = row + 4 * column. The public accessors check their indices, while
 * the products and the inverse copy the fields into plain arrays with Load, compute there and pack
 * the result with Store. Translate, Rotate, Scale and LookAt all go through TRS, so its
 * conventions govern them too.
 */
#include "engine/math/Matrix4x4.h"

#include "engine/math/Mathf.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

// Always throws, so the default cases that end in it need no return value. count is the number of
// valid values, and the message shows count - 1 as the upper limit.
void Matrix4x4::ThrowIndex(const char* what, int value, int count) {
    throw std::out_of_range("Matrix4x4 " + std::string(what) + " " + std::to_string(value) +
                            " is out of range (0.." + std::to_string(count - 1) + ")");
}

namespace {
// Column-major copies, element [row + 4 * column]; keeps the hot paths free of index checks.
void Load(const Matrix4x4& m, float e[16]) {
    // The order must match operator[] and Store: four elements of column 0 first, then column 1
    // and so on.
    const float v[16] = {m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                         m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33};
    for (int i = 0; i < 16; ++i)
        e[i] = v[i];
}

// Inverse of Load: each group of four becomes one column of the result.
Matrix4x4 Store(const float e[16]) {
    return Matrix4x4{Vector4{e[0], e[1], e[2], e[3]}, Vector4{e[4], e[5], e[6], e[7]},
                     Vector4{e[8], e[9], e[10], e[11]}, Vector4{e[12], e[13], e[14], e[15]}};
}
} // namespace

float& Matrix4x4::operator[](int index) {
    // Consecutive indices run down a column: 6 is row 2 of column 1, m21.
    switch (index) {
    case 0:
        return m00;
    case 1:
        return m10;
    case 2:
        return m20;
    case 3:
        return m30;
    case 4:
        return m01;
    case 5:
        return m11;
    case 6:
        return m21;
    case 7:
        return m31;
    case 8:
        return m02;
    case 9:
        return m12;
    case 10:
        return m22;
    case 11:
        return m32;
    case 12:
        return m03;
    case 13:
        return m13;
    case 14:
        return m23;
    case 15:
        return m33;
    default:
        ThrowIndex("index", index, 16);
    }
}

float Matrix4x4::operator[](int index) const {
    return const_cast<Matrix4x4&>(*this)[index];
}

float& Matrix4x4::operator()(int row, int column) {
    // Row and column are checked separately because a bad pair can still form a valid flat index:
    // row 5, column 0 would reach index 5, which is m11.
    if (row < 0 || row > 3) ThrowIndex("row", row, 4);
    if (column < 0 || column > 3) ThrowIndex("column", column, 4);
    return (*this)[row + column * 4];
}

float Matrix4x4::operator()(int row, int column) const {
    return const_cast<Matrix4x4&>(*this)(row, column);
}

Vector4 Matrix4x4::GetColumn(int index) const {
    switch (index) {
    case 0:
        return {m00, m10, m20, m30};
    case 1:
        return {m01, m11, m21, m31};
    case 2:
        return {m02, m12, m22, m32};
    case 3:
        return {m03, m13, m23, m33};
    default:
        ThrowIndex("column", index, 4);
    }
}

Vector4 Matrix4x4::GetRow(int index) const {
    switch (index) {
    case 0:
        return {m00, m01, m02, m03};
    case 1:
        return {m10, m11, m12, m13};
    case 2:
        return {m20, m21, m22, m23};
    case 3:
        return {m30, m31, m32, m33};
    default:
        ThrowIndex("row", index, 4);
    }
}

void Matrix4x4::SetColumn(int index, const Vector4& column) {
    // Checked before the loop, so a bad index leaves the matrix unchanged.
    if (index < 0 || index > 3) ThrowIndex("column", index, 4);
    for (int r = 0; r < 4; ++r)
        (*this)(r, index) = column[r];
}

void Matrix4x4::SetRow(int index, const Vector4& row) {
    if (index < 0 || index > 3) ThrowIndex("row", index, 4);
    for (int c = 0; c < 4; ++c)
        (*this)(index, c) = row[c];
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    // The bottom row gives the homogeneous w, and dividing by it applies perspective. For an
    // affine matrix w is 1, and MultiplyPoint3x4 gives the same result without the division.
    const float w = m30 * p.x + m31 * p.y + m32 * p.z + m33;
    return Vector3{m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
                   m20 * p.x + m21 * p.y + m22 * p.z + m23} /
           w;
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    // Ignores the bottom row, so it suits affine matrices such as those from TRS, not projections.
    return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
            m20 * p.x + m21 * p.y + m22 * p.z + m23};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    // Leaves out column 3: directions rotate and scale but do not move with the translation.
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
            m20 * v.x + m21 * v.y + m22 * v.z};
}

// Builds a matrix that scales first, then rotates, then translates. The first three columns are
// the rotated x, y and z axes, each multiplied by its own scale factor, and the last one is the
// position. The quaternion is used as given, so it must have unit length for the rotation part to
// be free of extra scaling.
Matrix4x4 Matrix4x4::TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
    const Quaternion q = rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 m;
    // A quarter turn about z has z = w = 0.7071, so zz and wz are 0.5. That makes m00 0 and m10 1
    // before scaling: the x axis turns onto y.
    m.m00 = (1.0f - 2.0f * (yy + zz)) * scale.x;
    m.m10 = 2.0f * (xy + wz) * scale.x;
    m.m20 = 2.0f * (xz - wy) * scale.x;
    m.m01 = 2.0f * (xy - wz) * scale.y;
    m.m11 = (1.0f - 2.0f * (xx + zz)) * scale.y;
    m.m21 = 2.0f * (yz + wx) * scale.y;
    m.m02 = 2.0f * (xz + wy) * scale.z;
    m.m12 = 2.0f * (yz - wx) * scale.z;
    m.m22 = (1.0f - 2.0f * (xx + yy)) * scale.z;
    m.m03 = position.x;
    m.m13 = position.y;
    m.m23 = position.z;
    // The rest of the bottom row is not assigned, so this relies on a default-constructed matrix
    // being zero there.
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& vector) {
    return TRS(vector, Quaternion::identity, Vector3::one);
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rotation) {
    return TRS(Vector3::zero, rotation, Vector3::one);
}

Matrix4x4 Matrix4x4::Scale(const Vector3& vector) {
    return TRS(Vector3::zero, Quaternion::identity, vector);
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& from, const Vector3& to, const Vector3& up) {
    // The result places an object at from and turns it towards to. It maps local space to world
    // space, so it is not itself a view matrix.
    return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one);
}

Matrix4x4 Matrix4x4::Perspective(float fieldOfView, float aspect, float zNear, float zFar) {
    // Written as a negated range test so that NaN is rejected as well. At 0 the tangent below
    // would be zero and f would be infinite.
    if (!(fieldOfView > 0.0f && fieldOfView < 180.0f))
        throw std::invalid_argument("Matrix4x4::Perspective: fieldOfView " + std::to_string(fieldOfView) +
                                    " is not in (0, 180)");
    if (aspect == 0.0f) throw std::invalid_argument("Matrix4x4::Perspective: aspect is 0");
    if (zNear == zFar) throw std::invalid_argument("Matrix4x4::Perspective: zNear equals zFar");
    // fieldOfView is the full vertical angle in degrees. At 90 the half angle is 45, so f is 1,
    // and an aspect of 2 makes m00 0.5.
    const float f = 1.0f / std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    const float depth = zNear - zFar;
    Matrix4x4 m;
    m.m00 = f / aspect;
    m.m11 = f;
    // Maps z = -zNear to -1 and z = -zFar to 1 after the divide by w. With planes 1 and 3, m22 is
    // -2 and m23 is -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
    m.m22 = (zFar + zNear) / depth;
    m.m23 = 2.0f * zFar * zNear / depth;
    // Makes w equal to -z, so the visible side is negative z. m33 has to stay 0 for this.
    m.m32 = -1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    // Each equal pair would make one of the divisors below zero.
    if (left == right) throw std::invalid_argument("Matrix4x4::Ortho: left equals right");
    if (bottom == top) throw std::invalid_argument("Matrix4x4::Ortho: bottom equals top");
    if (zNear == zFar) throw std::invalid_argument("Matrix4x4::Ortho: zNear equals zFar");
    Matrix4x4 m;
    // Each axis is scaled to a width of 2 and then shifted to be centred on 0. With left 0 and
    // right 4, m00 is 0.5 and m03 is -1, so x = 0 maps to -1 and x = 4 to 1.
    m.m00 = 2.0f / (right - left);
    m.m11 = 2.0f / (top - bottom);
    // The minus sign matches Perspective: z = -zNear maps to -1 and z = -zFar to 1.
    m.m22 = -2.0f / (zFar - zNear);
    m.m03 = -(right + left) / (right - left);
    m.m13 = -(top + bottom) / (top - bottom);
    m.m23 = -(zFar + zNear) / (zFar - zNear);
    m.m33 = 1.0f;
    return m;
}

namespace {
// 2x2 minors of the top two and bottom two rows, shared by inverse and determinant.
struct Minors {
    double s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
    // Laplace expansion over row pairs. Each s is multiplied by the c built from the two other
    // columns, which is why the indices in a product add up to 5.
    double det() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

Minors MinorsOf(const double a[4][4]) {
    Minors m;
    // The s values come from rows 0 and 1, the c values from rows 2 and 3. Both number the column
    // pairs alike: 01, 02, 03, 12, 13, 23. Changing that order would break det() and inverse().
    m.s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    m.s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    m.s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    m.s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    m.s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    m.s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    m.c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    m.c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    m.c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    m.c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    m.c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    m.c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    return m;
}

// Widening to double before multiplying matters: the product of two floats is exact in double, so
// less is lost when the minors subtract nearly equal terms.
void ToRows(const Matrix4x4& m, double a[4][4]) {
    float e[16];
    Load(m, e);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = e[r + 4 * c];
}
} // namespace

Matrix4x4 Matrix4x4::inverse() const {
    double a[4][4];
    ToRows(*this, a);
    const Minors k = MinorsOf(a);
    const double det = k.det();
    // A singular matrix, or one whose determinant is infinite or NaN, yields the zero matrix and
    // no exception. The comparison is exact, so a nearly singular matrix is still inverted and can
    // give very large elements.
    if (det == 0.0 || !std::isfinite(det)) return zero;
    const double inv = 1.0 / det;
    double b[4][4];
    // Adjugate divided by the determinant. Columns 0 and 1 of the result use the c minors, columns
    // 2 and 3 the s minors. For a scale of 2, 4, 5, c5 is 5 and det is 40, so b[0][0] = 4 * 5 / 40
    // = 0.5.
    b[0][0] = (a[1][1] * k.c5 - a[1][2] * k.c4 + a[1][3] * k.c3) * inv;
    b[0][1] = (-a[0][1] * k.c5 + a[0][2] * k.c4 - a[0][3] * k.c3) * inv;
    b[0][2] = (a[3][1] * k.s5 - a[3][2] * k.s4 + a[3][3] * k.s3) * inv;
    b[0][3] = (-a[2][1] * k.s5 + a[2][2] * k.s4 - a[2][3] * k.s3) * inv;
    b[1][0] = (-a[1][0] * k.c5 + a[1][2] * k.c2 - a[1][3] * k.c1) * inv;
    b[1][1] = (a[0][0] * k.c5 - a[0][2] * k.c2 + a[0][3] * k.c1) * inv;
    b[1][2] = (-a[3][0] * k.s5 + a[3][2] * k.s2 - a[3][3] * k.s1) * inv;
    b[1][3] = (a[2][0] * k.s5 - a[2][2] * k.s2 + a[2][3] * k.s1) * inv;
    b[2][0] = (a[1][0] * k.c4 - a[1][1] * k.c2 + a[1][3] * k.c0) * inv;
    b[2][1] = (-a[0][0] * k.c4 + a[0][1] * k.c2 - a[0][3] * k.c0) * inv;
    b[2][2] = (a[3][0] * k.s4 - a[3][1] * k.s2 + a[3][3] * k.s0) * inv;
    b[2][3] = (-a[2][0] * k.s4 + a[2][1] * k.s2 - a[2][3] * k.s0) * inv;
    b[3][0] = (-a[1][0] * k.c3 + a[1][1] * k.c1 - a[1][2] * k.c0) * inv;
    b[3][1] = (a[0][0] * k.c3 - a[0][1] * k.c1 + a[0][2] * k.c0) * inv;
    b[3][2] = (-a[3][0] * k.s3 + a[3][1] * k.s1 - a[3][2] * k.s0) * inv;
    b[3][3] = (a[2][0] * k.s3 - a[2][1] * k.s1 + a[2][2] * k.s0) * inv;
    float e[16];
    // Narrowed to float only now, after the whole calculation in double.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e[r + 4 * c] = static_cast<float>(b[r][c]);
    return Store(e);
}

Matrix4x4 Matrix4x4::transpose() const {
    // The constructor takes columns, so handing it the rows swaps the two.
    return Matrix4x4{GetRow(0), GetRow(1), GetRow(2), GetRow(3)};
}

float Matrix4x4::determinant() const {
    double a[4][4];
    ToRows(*this, a);
    return static_cast<float>(MinorsOf(a).det());
}

bool Matrix4x4::isIdentity() const {
    float e[16];
    Load(*this, e);
    for (int i = 0; i < 16; ++i)
        if (e[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

Quaternion Matrix4x4::rotation() const {
    // Column 2 is the rotated z axis and column 1 the rotated y axis, both still carrying their
    // scale. Column 0 is not read, so a mirrored matrix gives no sign of it here.
    const Vector3 forward{m02, m12, m22};
    const Vector3 up{m01, m11, m21};
    return Quaternion::LookRotation(forward, up);
}

Vector3 Matrix4x4::lossyScale() const {
    // TRS multiplies each axis column by its scale factor, so the column lengths give the factors
    // back without their signs.
    const Vector3 c0{m00, m10, m20};
    const Vector3 c1{m01, m11, m21};
    const Vector3 c2{m02, m12, m22};
    // rotation() keeps forward and up, so a mirror shows up on x.
    const float mirror = Vector3::Dot(Vector3::Cross(c0, c1), c2) < 0.0f ? -1.0f : 1.0f;
    return {mirror * c0.magnitude(), c1.magnitude(), c2.magnitude()};
}

std::string Matrix4x4::ToString() const {
    std::string out;
    char buf[160];
    // One line per row, so the text reads as the matrix is written on paper even though the flat
    // order goes by column.
    for (int r = 0; r < 4; ++r) {
        const Vector4 row = GetRow(r);
        std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", static_cast<double>(row.x),
                      static_cast<double>(row.y), static_cast<double>(row.z), static_cast<double>(row.w));
        out += buf;
    }
    return out;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    float x[16], y[16], out[16];
    Load(a, x);
    Load(b, y);
    // Element (r, c) is row r of a times column c of b. Applied to a vector, the product therefore
    // uses b first and then a, so the order of the operands matters.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[r + 4 * c] = x[r] * y[4 * c] + x[r + 4] * y[1 + 4 * c] + x[r + 8] * y[2 + 4 * c] +
                             x[r + 12] * y[3 + 4 * c];
    return Store(out);
}

Vector4 operator*(const Matrix4x4& m, const Vector4& v) {
    // Returns w as computed; unlike MultiplyPoint, nothing is divided by it.
    return {m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03 * v.w,
            m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13 * v.w,
            m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23 * v.w,
            m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33 * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int c = 0; c < 4; ++c)
        if (a.GetColumn(c) != b.GetColumn(c)) return false;
    return true;
}

} // namespace Engine
