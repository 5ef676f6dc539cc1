#pragma once

#include "engine/math/Vector3.h"

namespace Engine::detail {

// Process-wide physics settings, kept across worlds.
inline Vector3 g_gravity(0.0f, -9.81f, 0.0f);
inline bool g_queriesHitTriggers = true;
// Row n: the layers that layer n touches. All touch all unless told otherwise.
inline int g_layerCollisionMasks[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

inline int LayerCollisionMask(int layer) {
    return g_layerCollisionMasks[layer & 31];
}

} // namespace Engine::detail
