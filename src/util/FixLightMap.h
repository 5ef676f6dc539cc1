#pragma once

#include "engine/scene/Behaviour.h"

namespace Game {

// Writes every mesh renderer's light-map settings back to it and logs one line per renderer:
// "name,lightmapIndex,realtimeLightmapIndex,lightmapScaleOffset,realtimeLightmapScaleOffset".
class FixLightMap : public Engine::Behaviour {
public:
    void Start() override;
};

} // namespace Game
