/*
 * Picks a fixed colour for a side number and darkens a colour for shading, without any state
 * between calls.
 */
#include "snapshot/SnapshotPalette.h"

#include <algorithm>

namespace Game::SnapshotPalette {

namespace {
constexpr Engine::Color32 kSides[] = {
    {40, 110, 235, 255}, {225, 45, 40, 255},  {40, 175, 70, 255},
    {225, 195, 30, 255}, {190, 70, 200, 255}, {40, 200, 210, 255},
};
constexpr int kSideCount = static_cast<int>(sizeof(kSides) / sizeof(kSides[0]));
} // namespace

Engine::Color32 Side(std::int32_t side) {
    // Side 7 gives 6 % 6 = 0, the first colour again; side 0 gives -1 + 6 = 5, the last. The
    // 64-bit subtraction cannot overflow at the lowest side.
    const long long index = ((static_cast<long long>(side) - 1) % kSideCount + kSideCount) % kSideCount;
    return kSides[index];
}

Engine::Color32 Shade(Engine::Color32 color, float factor) {
    factor = std::clamp(factor, 0.0f, 1.0f);
    auto scale = [factor](std::uint8_t v) { return static_cast<std::uint8_t>(v * factor + 0.5f); };
    return {scale(color.r), scale(color.g), scale(color.b), color.a};
}

} // namespace Game::SnapshotPalette
