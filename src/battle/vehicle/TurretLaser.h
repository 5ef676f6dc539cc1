#pragma once

#include "battle/vehicle/EquipBase.h"

namespace Game {

// A beam weapon; it aims and fires as the base turret does.
class TurretLaser : public EquipBase {};

} // namespace Game
