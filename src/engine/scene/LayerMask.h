#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace Engine {

// A set of layers as bits (bit n = layer n), and the process-wide table of the 32 layer names.
// Built-in names: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI"; the rest start
// empty and are given by the project. Main thread only.
struct LayerMask {
    static constexpr int LAYER_COUNT = 32;

    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int mask) : value(mask) {}
    constexpr operator int() const { return value; }

    // Index of the first layer with this name; -1 when no layer has it (an empty name never matches).
    static int NameToLayer(std::string_view layerName);
    // The name of the layer, empty for an unnamed layer or an index outside 0..31. The view stays valid
    // until that layer is renamed.
    static std::string_view LayerToName(int layer);
    // Throws std::out_of_range naming the index unless 0 <= index < 32, and std::invalid_argument naming
    // the name when another layer already has it. An empty name clears the slot.
    static void SetLayerName(int index, std::string name);
    // OR of 1 << layer over the names that are defined; undefined names add nothing.
    static int GetMask(std::initializer_list<std::string_view> layerNames);
};

} // namespace Engine
