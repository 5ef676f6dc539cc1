#pragma once

#include <cstdint>

namespace Game {

// A vehicle's life state.
class TankStateType {
public:
    TankStateType() = delete;

    static constexpr std::int32_t DESTROY = 1;
    static constexpr std::int32_t PROTECT = 2;
    static constexpr std::int32_t ALIVE = 3;
};

} // namespace Game
