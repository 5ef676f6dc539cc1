#pragma once

#include "battle/vehicle/TankUnit.h"

namespace Game {

// A vehicle shown in the garage; it behaves as a plain vehicle.
class TankUnitGarage : public TankUnit {};

} // namespace Game
