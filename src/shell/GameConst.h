/*
 * Supplies one shared, read-only zero vector through a class that cannot be instantiated.
 */
#pragma once

#include "engine/math/Vector3.h"

namespace Game {

class GameConst {
public:
    GameConst() = delete;

    static inline const Engine::Vector3 vector3_ZERO{0.0f, 0.0f, 0.0f};
};

} // namespace Game
