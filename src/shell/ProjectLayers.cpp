/*
 * Gives the project's layers consecutive engine slots and writes a name only where the slot holds
 * a different one.
 */
#include "shell/ProjectLayers.h"

#include "engine/scene/LayerMask.h"

#include <string>

namespace Game {

void InstallProjectLayers() {
    int index = PROJECT_LAYER_FIRST;
    for (std::string_view name : PROJECT_LAYERS) {
        if (name == "UI") continue; // built into the engine
        if (Engine::LayerMask::LayerToName(index) != name)
            Engine::LayerMask::SetLayerName(index, std::string(name));
        // Only names that take a slot advance the index: "Terrain" gets 8, "Vehicle" 27.
        ++index;
    }
}

} // namespace Game
