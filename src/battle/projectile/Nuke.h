#pragma once

#include "battle/projectile/Missile.h"

namespace Game {

// A missile that carries a nuclear charge: flies exactly as a missile; the scripts tell it apart.
class Nuke : public Missile {};

} // namespace Game
