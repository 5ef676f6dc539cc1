#pragma once

#include <array>
#include <string_view>

namespace Game {

// The project's layer names in LayerType order. "UI" is the engine's built-in layer 5; the others take
// the layers from PROJECT_LAYER_FIRST upward in this order.
inline constexpr std::array<std::string_view, 21> PROJECT_LAYERS = {
    "UI",        "Terrain", "Tree",      "Building",     "Trigger",      "Bullet",         "Road",
    "Touch",     "Aim",     "MyVehicle", "GroupVehicle", "EnemyVehicle", "DestroyVehicle", "VehicleHiden",
    "Perticles", "Props",   "Crashable", "Missile",      "ShadowCaster", "ShadowReceives", "Vehicle"};
inline constexpr int PROJECT_LAYER_FIRST = 8;

// Puts the project's layer names into the engine's layer table. Safe to call more than once.
void InstallProjectLayers();

} // namespace Game
