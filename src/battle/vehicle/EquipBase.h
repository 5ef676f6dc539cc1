#pragma once

#include "battle/vehicle/TurretBase.h"

namespace Game {

// Common base of the equipment turrets a vehicle can mount over its base turret.
class EquipBase : public TurretBase {};

} // namespace Game
