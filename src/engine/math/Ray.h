#pragma once

#include "engine/math/Vector3.h"

#include <string>

namespace Engine {

// Half-line from origin along a unit direction.
struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward;

    constexpr Ray() = default;
    // The direction is normalised (a zero direction stays zero).
    Ray(const Vector3& origin_, const Vector3& direction_)
        : origin(origin_), direction(direction_.normalized()) {}

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
    // "Origin: (0.00, 0.00, 0.00), Dir: (0.00, 0.00, 1.00)"
    std::string ToString() const;
};

} // namespace Engine
