#include "battle/vehicle/TurretMissile.h"

#include "engine/scene/Transform.h"

#include <utility>

namespace Game {

void PreFireEquip::Init(TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
                        float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
                        float turretRotateSpeed, float viewRange, float gunRayLen,
                        std::int32_t tankAimLayerMask, std::int32_t sightBlockLayerMask,
                        Game::OnPreFire onPreFireCallback) {
    TurretBase::Init(tank, lockCount, gunThresholdDown, gunThresholdUp, gunThresholdSide, aimType,
                     gunUpAndDownSpeed, turretRotateSpeed, viewRange, gunRayLen, tankAimLayerMask,
                     sightBlockLayerMask);
    OnPreFireCallback = std::move(onPreFireCallback);
}

void PreFireEquip::OnPreFire() {
    // A copy: the handler may replace the callback or destroy this turret while it runs.
    const Game::OnPreFire callback = OnPreFireCallback;
    if (callback) callback();
}

// Guided weapons find their own way: the default aim is straight ahead of the yaw node, with no ray test.
void PreFireEquip::FindTargetDefault() {
    if (Turret) DefaultAimPoint = Turret->position() + Turret->forward() * GunRayLen;
}

} // namespace Game
