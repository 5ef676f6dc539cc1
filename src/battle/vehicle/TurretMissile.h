#pragma once

#include "battle/vehicle/EquipBase.h"
#include "script/Callbacks.h"

#include <cstdint>
#include <string>

namespace Game {

// What the guided-weapon turrets (missile, nuke, rocket) share: a pre-fire callback the scripts give to
// Init, an animator that stays off on remote and garage vehicles, and a default aim point that is the plain
// end of the aiming ray from the yaw node.
class PreFireEquip : public EquipBase {
public:
    // Called by OnPreFire; absent until Init sets it.
    Game::OnPreFire OnPreFireCallback;

    using TurretBase::Init;
    // TurretBase::Init, then keeps the callback.
    void Init(TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
              float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
              float turretRotateSpeed, float viewRange, float gunRayLen, std::int32_t tankAimLayerMask,
              std::int32_t sightBlockLayerMask, Game::OnPreFire onPreFireCallback);
    // Calls OnPreFireCallback when set; for outside callers, the host never calls it.
    void OnPreFire();

    void FindTargetDefault() override;

protected:
    bool AnimatorOffWhenRemote() const override { return true; }
};

// A guided-missile launcher.
class TurretMissile : public PreFireEquip {};

} // namespace Game
