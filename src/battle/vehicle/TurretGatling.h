#pragma once

#include "battle/vehicle/EquipBase.h"

#include <cstdint>

namespace Game {

// A rotary gun: firing holds the animator's bool "fire" on until StopFireAnimation.
class TurretGatling : public EquipBase {
public:
    // Whether the spinning animation is on.
    bool IsFire = false;

    void Fire(std::int32_t muzzleIndex) override;
    void StopFireAnimation() override;
};

} // namespace Game
