#pragma once

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

#include <string>

namespace Engine {

// Axis-aligned box stored as centre and half-size (extents).
struct Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    constexpr Bounds(const Vector3& center_, const Vector3& size)
        : center(center_), extents(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f) {}

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
    void SetMinMax(const Vector3& min, const Vector3& max);

    // Grow to include the point or box.
    void Encapsulate(const Vector3& point);
    void Encapsulate(const Bounds& bounds);
    // Grow the size by `amount` on every axis (extents by half of it).
    void Expand(float amount);
    void Expand(const Vector3& amount);

    // Closed box: points on the faces are inside.
    bool Contains(const Vector3& point) const;
    // Closed boxes: touching faces intersect.
    bool Intersects(const Bounds& other) const;
    bool IntersectRay(const Ray& ray) const;
    // distance: along the ray to where it enters the box, 0 when the origin is inside.
    // Left unchanged when there is no hit.
    bool IntersectRay(const Ray& ray, float& distance) const;
    // The point itself when inside, else the nearest point on the surface.
    Vector3 ClosestPoint(const Vector3& point) const;
    // Squared distance to the box; 0 inside.
    float SqrDistance(const Vector3& point) const;

    // "Center: (0.00, 0.00, 0.00), Extents: (0.50, 0.50, 0.50)"
    std::string ToString() const;

    // Vector3 equality (approximate) of centre and extents.
    friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
        return a.center == b.center && a.extents == b.extents;
    }
    friend constexpr bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }
};

} // namespace Engine
