#pragma once

#include <cstdint>

namespace Game {

// Input values the scripts share among themselves; the host never reads or writes them.
class GameInput {
public:
    GameInput() = delete;
    static inline float Vertical = 0.0f;
    static inline float Horizontal = 0.0f;
    static inline float MouseX = 0.0f;
    static inline float MouseY = 0.0f;
    static inline std::int32_t Fire = 0;
};

} // namespace Game
