#pragma once

#include <cstdint>

namespace Game {

enum class DestroyableObjectState : std::int32_t { IDLE = 1, BREAKING = 2, DESTROY = 3 };

} // namespace Game
