#pragma once

#include <cstdint>
#include <string_view>

namespace Game {

// The engine's layer index of each project layer, looked up by name (-1 for a name the project does not
// define). Resolving installs the project's layer table first, so the values never depend on start-up order.
class LayerType {
public:
    LayerType() = delete;

    // Layer index of `layerName` after the project layers are installed; -1 when undefined.
    static std::int32_t Resolve(std::string_view layerName);
    // The mask with only bit (layer mod 32) set. A negative layer (an undefined one is -1) gives 0: do not
    // build masks from undefined layers.
    static std::int32_t Mask(std::int32_t layer);

    static inline const std::int32_t UI = Resolve("UI");
    static inline const std::int32_t Terrain = Resolve("Terrain");
    static inline const std::int32_t Tree = Resolve("Tree");
    static inline const std::int32_t Building = Resolve("Building");
    static inline const std::int32_t Trigger = Resolve("Trigger");
    static inline const std::int32_t Bullet = Resolve("Bullet");
    static inline const std::int32_t Road = Resolve("Road");
    static inline const std::int32_t Touch = Resolve("Touch");
    static inline const std::int32_t Aim = Resolve("Aim");
    static inline const std::int32_t MyVehicle = Resolve("MyVehicle");
    static inline const std::int32_t GroupVehicle = Resolve("GroupVehicle");
    static inline const std::int32_t EnemyVehicle = Resolve("EnemyVehicle");
    static inline const std::int32_t DestroyVehicle = Resolve("DestroyVehicle");
    static inline const std::int32_t VehicleHiden = Resolve("VehicleHiden");
    static inline const std::int32_t Perticles = Resolve("Perticles");
    static inline const std::int32_t Props = Resolve("Props");
    static inline const std::int32_t Crashable = Resolve("Crashable");
    static inline const std::int32_t Missile = Resolve("Missile");
    static inline const std::int32_t ShadowCaster = Resolve("ShadowCaster");
    static inline const std::int32_t ShadowReceives = Resolve("ShadowReceives");
    static inline const std::int32_t Vehicle = Resolve("Vehicle");
};

} // namespace Game
