#pragma once

#include <cstdint>

namespace Game {

// Who controls a vehicle.
class TankControlType {
public:
    TankControlType() = delete;

    static constexpr std::int32_t MODE_OWNER = 1;       // the local player
    static constexpr std::int32_t MODE_AI = 2;          // computer controlled
    static constexpr std::int32_t MODE_NET = 3;         // a remote player, driven by network updates
    static constexpr std::int32_t MODE_MODE_GARAGE = 4; // shown in the garage
};

} // namespace Game
