#pragma once

#include <cstdint>

namespace Game {

// Where a parachute drop is: sinking towards the ground, or idle (before the first Set and after landing).
enum class ParachuteState : std::int32_t { FALLING = 1, DISAPPEAR = 2 };

} // namespace Game
