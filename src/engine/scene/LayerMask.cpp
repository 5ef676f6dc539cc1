/*
 * Holds the table that maps 32 layer indices to names, and turns names into bit masks. Lookups are
 * linear scans of that table, and SetLayerName runs the same scan before writing, which keeps
 * non-empty names unique.
 */
#include "engine/scene/LayerMask.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace Engine {

namespace {

// Made on first use, so layer names may be set from static initialisers too.
std::array<std::string, LayerMask::LAYER_COUNT>& Names() {
    static std::array<std::string, LayerMask::LAYER_COUNT> names = [] {
        std::array<std::string, LayerMask::LAYER_COUNT> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

} // namespace

int LayerMask::NameToLayer(std::string_view layerName) {
    if (layerName.empty()) return -1;
    const auto& names = Names();
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (names[i] == layerName) return i;
    return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= LAYER_COUNT) return {};
    return Names()[layer];
}

void LayerMask::SetLayerName(int index, std::string name) {
    if (index < 0 || index >= LAYER_COUNT)
        throw std::out_of_range(fmt::format("LayerMask.SetLayerName: index {} is outside 0..31", index));
    // An empty name gives -1 here, so clearing a slot never counts as a duplicate; giving a layer
    // the name it already has passes too.
    const int existing = NameToLayer(name);
    if (existing >= 0 && existing != index)
        throw std::invalid_argument(
            fmt::format("LayerMask.SetLayerName: name '{}' is already layer {}", name, existing));
    Names()[index] = std::move(name);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> layerNames) {
    std::uint32_t mask = 0;
    for (std::string_view name : layerNames) {
        const int layer = NameToLayer(name);
        // Unsigned, because layer 31 sets the top bit and the returned int is then negative.
        // "Default" and "UI" give 1 | 32 = 33.
        if (layer >= 0) mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

} // namespace Engine
