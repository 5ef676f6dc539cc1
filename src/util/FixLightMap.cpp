/*
 * On start, marks its own object and the object of each mesh renderer found beneath it as static,
 * then refreshes and logs every renderer's light-map values.
 */
#include "util/FixLightMap.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include "engine/core/Debug.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

#include <string>
#include <vector>

namespace Game {

void FixLightMap::Start() {
    std::vector<Engine::MeshRenderer*> renderers;
    gameObject()->GetComponentsInChildren<Engine::MeshRenderer>(true, renderers);
    gameObject()->SetStatic(true);
    for (Engine::MeshRenderer* r : renderers) {
        // The object itself was marked above, so it becomes static even when the search finds no
        // renderer.
        r->gameObject()->SetStatic(true);
        // Writing the values back makes the renderer take them up again after loading.
        const int index = r->lightmapIndex;
        // Both values are copied before either is written, so nothing the index assignment does
        // can alter the scale and offset written back.
        const Engine::Vector4 scaleOffset = r->lightmapScaleOffset;
        r->lightmapIndex = index;
        r->lightmapScaleOffset = scaleOffset;
        Engine::Debug::Log(r->name() + "," + std::to_string(r->lightmapIndex) + "," +
                           std::to_string(r->realtimeLightmapIndex) + "," +
                           r->lightmapScaleOffset.ToString() + "," +
                           r->realtimeLightmapScaleOffset.ToString());
    }
}

ENGINE_DECLARE(FixLightMap) {
    Engine::DeclareComponent<FixLightMap>("Game.FixLightMap")
        .Base<Engine::Behaviour>()
        .Property<&Engine::Behaviour::enabled, &Engine::Behaviour::SetEnabled>("enabled")
        .Authored();
}

} // namespace Game
