#pragma once

#include <cstdint>

namespace Game {

enum class FallDownObjectState : std::int32_t { IDLE = 1, FALLING_DOWN = 2, DOWN = 3 };

} // namespace Game
