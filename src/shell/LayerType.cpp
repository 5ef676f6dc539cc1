/*
 * Turns layer names into engine indices, and indices into bit masks.
 */
#include "shell/LayerType.h"

#include "engine/scene/LayerMask.h"
#include "shell/ProjectLayers.h"

#include <mutex>

namespace Game {

std::int32_t LayerType::Resolve(std::string_view layerName) {
    static std::once_flag installed;
    std::call_once(installed, InstallProjectLayers);
    return Engine::LayerMask::NameToLayer(layerName);
}

std::int32_t LayerType::Mask(std::int32_t layer) {
    if (layer < 0) return 0;
    // Layer 33 wraps to bit 1, mask 2; the unsigned 1 suits bit 31.
    return static_cast<std::int32_t>(1u << (layer % 32));
}

} // namespace Game
