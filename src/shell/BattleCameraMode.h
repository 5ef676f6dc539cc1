#pragma once

#include <cstdint>

namespace Game {

// Battle camera modes, as static fields set once.
class BattleCameraMode {
public:
    BattleCameraMode() = delete;

    static inline const std::int32_t ORBIT = 1;
    static inline const std::int32_t SNIPE = 2;
    static inline const std::int32_t WATCH = 3;
};

} // namespace Game
