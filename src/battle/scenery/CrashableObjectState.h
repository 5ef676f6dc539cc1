#pragma once

#include <cstdint>

namespace Game {

enum class CrashableObjectState : std::int32_t { IDLE = 1, DESTROY = 2 };

} // namespace Game
