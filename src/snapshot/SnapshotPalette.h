#pragma once

#include "engine/math/Color32.h"

#include <cstdint>

namespace Game::SnapshotPalette {

// Side colours, side 1 first; further sides wrap around.
Engine::Color32 Side(std::int32_t side);
// The colour scaled towards black by `factor` (0 black, 1 unchanged).
Engine::Color32 Shade(Engine::Color32 color, float factor);

inline constexpr Engine::Color32 kBackground{28, 32, 40, 255};
inline constexpr Engine::Color32 kBuilding{150, 150, 162, 255};
inline constexpr Engine::Color32 kOutline{20, 20, 24, 255};
inline constexpr Engine::Color32 kTurret{245, 245, 245, 255};
inline constexpr Engine::Color32 kBurning{255, 140, 0, 255};
inline constexpr Engine::Color32 kShot{255, 230, 60, 255};
inline constexpr Engine::Color32 kZone{240, 240, 240, 255};
inline constexpr Engine::Color32 kText{255, 255, 255, 255};
inline constexpr Engine::Color32 kPanel{0, 0, 0, 150};
inline constexpr Engine::Color32 kSky{120, 160, 205, 255};
inline constexpr Engine::Color32 kCrate{180, 140, 90, 255};

} // namespace Game::SnapshotPalette
