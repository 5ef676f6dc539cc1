/*
 * Implements an axis-aligned box kept as a centre and half-size, with growing, overlap, ray and
 * distance queries. The queries derive the two corners through min() and max() on each call, so no
 * cached corner can go stale. Both Encapsulate overloads work on corners and go back through
 * SetMinMax, which turns them into centre and extents again. SqrDistance builds on ClosestPoint.
 */
#include "engine/math/Bounds.h"

#include "engine/math/Mathf.h"

#include <cmath>
#include <string>
#include <utility>

namespace Engine {

void Bounds::SetMinMax(const Vector3& min, const Vector3& max) {
    // extents must be set first because center is derived from it: corners 1 and 3 give extents 1
    // and center 2.
    extents = (max - min) * 0.5f;
    center = min + extents;
}

void Bounds::Encapsulate(const Vector3& point) {
    SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
}

void Bounds::Encapsulate(const Bounds& bounds) {
    SetMinMax(Vector3::Min(min(), bounds.min()), Vector3::Max(max(), bounds.max()));
}

void Bounds::Expand(float amount) {
    Expand(Vector3{amount, amount, amount});
}

void Bounds::Expand(const Vector3& amount) {
    extents += amount * 0.5f;
}

bool Bounds::Contains(const Vector3& point) const {
    const Vector3 lo = min();
    const Vector3 hi = max();
    return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z &&
           point.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& other) const {
    const Vector3 lo = min(), hi = max();
    const Vector3 olo = other.min(), ohi = other.max();
    return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
}

bool Bounds::IntersectRay(const Ray& ray) const {
    float ignored = 0.0f;
    return IntersectRay(ray, ignored);
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
    const Vector3 lo = min();
    const Vector3 hi = max();
    float tEnter = -Mathf::Infinity;
    // Start from the whole line; each slab then narrows the range [tEnter, tExit].
    float tExit = Mathf::Infinity;
    // Slabs; an axis the ray runs parallel to is decided by the origin alone (avoids 0 * inf).
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        if (std::fabs(d) < 1e-12f) {
            if (o < lo[axis] || o > hi[axis]) return false;
            continue;
        }
        float t0 = (lo[axis] - o) / d;
        float t1 = (hi[axis] - o) / d;
        // A negative direction component reaches the high face first, so the pair is put in order.
        if (t0 > t1) std::swap(t0, t1);
        tEnter = Mathf::Max(tEnter, t0);
        tExit = Mathf::Min(tExit, t1);
        // One slab is left before another is entered, so the ray misses.
        if (tEnter > tExit) return false;
    }
    // The whole box lies behind the origin.
    if (tExit < 0.0f) return false;
    distance = Mathf::Max(tEnter, 0.0f);
    return true;
}

Vector3 Bounds::ClosestPoint(const Vector3& point) const {
    return Vector3::Max(min(), Vector3::Min(max(), point));
}

float Bounds::SqrDistance(const Vector3& point) const {
    return (ClosestPoint(point) - point).sqrMagnitude();
}

std::string Bounds::ToString() const {
    return "Center: " + center.ToString() + ", Extents: " + extents.ToString();
}

} // namespace Engine
