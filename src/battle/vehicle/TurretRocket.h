#pragma once

#include "battle/vehicle/TurretMissile.h"

namespace Game {

// A rocket launcher; it shares the guided-weapon behaviour of the missile launcher.
class TurretRocket : public PreFireEquip {};

} // namespace Game
