#pragma once

#include "battle/vehicle/TurretMissile.h"

namespace Game {

// A nuclear-shell launcher; it shares the guided-weapon behaviour of the missile launcher.
class TurretNuke : public PreFireEquip {};

} // namespace Game
