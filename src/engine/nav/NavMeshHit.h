#pragma once

#include "engine/math/Vector3.h"

#include <limits>

namespace Engine {

// The result of a navigation-mesh query: where it found the mesh or hit its edge.
struct NavMeshHit {
    Vector3 position;
    Vector3 normal;
    // Infinity when nothing was found.
    float distance = std::numeric_limits<float>::infinity();
    int mask = 0;
    bool hit = false;
};

} // namespace Engine
