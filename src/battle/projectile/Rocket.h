#pragma once

#include "battle/projectile/Missile.h"

#include <cstdint>

namespace Engine {
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// A guided rocket: flies as a missile, launched as a ROCKET.
class Rocket : public Missile {
public:
    void Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float velocity,
             float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos,
             Engine::Transform* target, float erectAngle, float acceleration) override;
};

} // namespace Game
