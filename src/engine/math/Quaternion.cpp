#include "engine/math/Quaternion.h"

#include "engine/math/ComponentIndex.h"
#include "engine/math/Mathf.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Degrees wrapped into [0, 360); the float cast can round 359.99999... up to 360.
float Wrap360(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0) r += 360.0;
    const float f = static_cast<float>(r);
    return f >= 360.0f ? 0.0f : f;
}

// Unit vector perpendicular to the unit vector `v`.
Vector3 AnyPerpendicular(const Vector3& v) {
    Vector3 p = Vector3::Cross(Vector3::right, v);
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(Vector3::up, v);
    return p.normalized();
}

// Rotation whose matrix has the orthonormal columns right, up, forward.
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Divide by the largest of the four candidates to stay accurate near 180 degree turns.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

Quaternion Scaled(const Quaternion& q, float s) {
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quaternion Sum(const Quaternion& a, const Quaternion& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
} // namespace

float& Quaternion::operator[](int index) {
    return detail::ComponentAt<float, 4>({&x, &y, &z, &w}, index, "Quaternion");
}

float Quaternion::operator[](int index) const {
    return const_cast<Quaternion&>(*this)[index];
}

Quaternion Quaternion::Euler(float x, float y, float z) {
    const float hx = x * Mathf::Deg2Rad * 0.5f;
    const float hy = y * Mathf::Deg2Rad * 0.5f;
    const float hz = z * Mathf::Deg2Rad * 0.5f;
    const Quaternion qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    const Quaternion qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    const Quaternion qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const {
    // Work on the rotation matrix in double: near gimbal lock the entries that carry y and z are tiny.
    const double qx = x, qy = y, qz = z, qw = w;
    const double n = qx * qx + qy * qy + qz * qz + qw * qw;
    if (n == 0.0) return Vector3::zero;
    const double s = 2.0 / n;
    const double m00 = 1.0 - s * (qy * qy + qz * qz);
    const double m01 = s * (qx * qy - qw * qz);
    const double m02 = s * (qx * qz + qw * qy);
    const double m12 = s * (qy * qz - qw * qx);
    const double m20 = s * (qx * qz - qw * qy);
    const double m21 = s * (qy * qz + qw * qx);
    const double m22 = 1.0 - s * (qx * qx + qy * qy);

    // M = Ry(b) * Rx(a) * Rz(c): m12 = -sin a, (m02, m22) = cos a * (sin b, cos b).
    const double cosA = std::sqrt(m02 * m02 + m22 * m22);
    const double a = std::atan2(-m12, cosA);
    double b;
    double c;
    if (cosA > 1e-5) {
        b = std::atan2(m02, m22);
        // Take c from Ry(b)^T * M so that any error in b is absorbed rather than compounded.
        const double cb = std::cos(b), sb = std::sin(b);
        c = std::atan2(-(cb * m01 - sb * m21), cb * m00 - sb * m20);
    } else {
        // Gimbal lock: only b -+ c is defined; put it all in y.
        c = 0.0;
        b = std::atan2(-m20, m00);
    }
    constexpr double toDeg = 180.0 / 3.14159265358979323846;
    return {Wrap360(a * toDeg), Wrap360(b * toDeg), Wrap360(c * toDeg)};
}

Quaternion Quaternion::AngleAxis(float angle, const Vector3& axis) {
    const float mag = axis.magnitude();
    if (mag <= 1e-6f) return identity;
    const float half = angle * Mathf::Deg2Rad * 0.5f;
    const Vector3 v = axis * (std::sin(half) / mag);
    return {v.x, v.y, v.z, std::cos(half)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    const Quaternion q = normalized();
    const float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // atan2 keeps small angles accurate where acos(w) would not.
    angle = 2.0f * std::atan2(s, q.w) * Mathf::Rad2Deg;
    if (s < 1e-7f)
        axis = Vector3::right;
    else
        axis = Vector3{q.x / s, q.y / s, q.z / s};
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity;
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward, f);
    r = r.normalized();
    const Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& fromDirection, const Vector3& toDirection) {
    const Vector3 a = fromDirection.normalized();
    const Vector3 b = toDirection.normalized();
    if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity;
    const float d = Vector3::Dot(a, b);
    const Vector3 c = Vector3::Cross(a, b);
    const float sine = c.magnitude();
    if (sine < 1e-6f) {
        if (d > 0.0f) return identity;
        // Opposite: the turn axis is undefined, any perpendicular one does.
        const Vector3 axis = AnyPerpendicular(a);
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    // atan2 keeps the angle accurate near 0 and 180 degrees, where 1 + dot would cancel; the axis is
    // made exactly perpendicular to `a` because rounding in the cross product matters near 180.
    const float half = 0.5f * std::atan2(sine, d);
    const Vector3 axis = (c - a * Vector3::Dot(a, c)).normalized();
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n = Dot(q, q);
    const Quaternion conjugate{-q.x, -q.y, -q.z, q.w};
    return n > 0.0f ? Scaled(conjugate, 1.0f / n) : conjugate;
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    const float d = std::fabs(Dot(a, b));
    if (d > 0.999999f) return 0.0f;
    return 2.0f * std::acos(Mathf::Min(d, 1.0f)) * Mathf::Rad2Deg;
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    if (angle == 0.0f || angle <= maxDegreesDelta) return to;
    return SlerpUnclamped(from, to, maxDegreesDelta / angle);
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion qa = Normalize(a);
    Quaternion qb = Normalize(b);
    if (Dot(qa, qb) < 0.0f) qb = Scaled(qb, -1.0f);
    // Half the arc from chord lengths: accurate for tiny and for large arcs alike.
    const Quaternion diff = Sum(qa, Scaled(qb, -1.0f));
    const Quaternion sum = Sum(qa, qb);
    const float theta = 2.0f * std::atan2(std::sqrt(Dot(diff, diff)), std::sqrt(Dot(sum, sum)));
    const float sinTheta = std::sin(theta);
    if (sinTheta < 1e-6f) return Normalize(Sum(qa, Scaled(Sum(qb, Scaled(qa, -1.0f)), t)));
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return Normalize(Sum(Scaled(qa, wa), Scaled(qb, wb)));
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    const Quaternion target = Dot(a, b) < 0.0f ? Scaled(b, -1.0f) : b;
    return Normalize(Sum(Scaled(a, 1.0f - t), Scaled(target, t)));
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    const float mag = std::sqrt(Dot(q, q));
    if (mag < 1e-6f) return identity;
    return Scaled(q, 1.0f / mag);
}

std::string Quaternion::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z), static_cast<double>(w));
    return buf;
}

Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // v + 2w (u x v) + 2 u x (u x v), with u the vector part.
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = 2.0f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}

} // namespace Engine
