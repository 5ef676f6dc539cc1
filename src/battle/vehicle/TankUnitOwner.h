#pragma once

#include "battle/vehicle/TankUnit.h"
#include "script/Callbacks.h"

#include <cstdint>
#include <vector>

namespace Game {

// The local player's vehicle: reports the player's raw inputs and engine state, tells the scripts each
// fixed step which vehicles the player's side sees (nearest first) while ordering their head-up displays
// by distance, and aims at the first target its turret found.
class TankUnitOwner : public TankUnit {
public:
    // True while the visibility pass runs.
    bool InCheckIDSInViewLoop = false;
    // What the player's side sees, nearest first; the same list is refilled and lent at every pass.
    std::vector<std::int16_t> UnitIDInView;
    VisibilityChange VisibilityChangeCB;

    void SetVisibilityChangeCB(VisibilityChange callback);
    // Left stick (h, v), right stick (x, y), the chassis' yaw rate and engine speed, and whether the gun's
    // line hits the attack target.
    void GetInputs(float& h, float& v, float& x, float& y, float& angularVelocity, float& engineRPM,
                   bool& attackTargetAimed);

    bool HasAimedTarget() override;
    void GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) override;

    void FixedUpdate() override;

private:
    // The union of what the side's vehicles see, sorted, with the displays reordered, handed to the
    // scripts' handler.
    void CheckIDSInView();
};

} // namespace Game
