/*
 * Replaces only the launch entry point: the arguments go unchanged to Missile::Launch with the
 * type ROCKET, so flight and homing stay those of Missile.
 */
#include "battle/projectile/Rocket.h"

#include "shell/BulletType.h"

namespace Game {

void Rocket::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float velocity,
                 float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos,
                 Engine::Transform* target, float erectAngle, float acceleration) {
    Launch(BulletType::ROCKET, tank, bulletId, hitTestLayerMask, velocity, gunLength, muzzle, targetPos,
           target, erectAngle, acceleration);
}

} // namespace Game
