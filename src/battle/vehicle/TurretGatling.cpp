/*
 * Switches the gun's firing animation on and off; IsFire lets a repeated Fire or stop return
 * before it reaches the animator.
 */
#include "battle/vehicle/TurretGatling.h"

#include "engine/anim/Animator.h"

namespace Game {

void TurretGatling::Fire(std::int32_t /*muzzleIndex*/) {
    if (!TurretAnimator || IsFire) return;
    IsFire = true;
    TurretAnimator->SetBool("fire", true);
}

void TurretGatling::StopFireAnimation() {
    if (!TurretAnimator || !IsFire) return;
    IsFire = false;
    TurretAnimator->SetBool("fire", false);
}

} // namespace Game
