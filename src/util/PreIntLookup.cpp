/*
 * Loads the lookup texture into a static that all instances share, binds it as a global shader
 * texture on each Awake, and declares the component and its properties to the engine.
 */
#include "util/PreIntLookup.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include "engine/assets/Resources.h"
#include "engine/render/Shader.h"

#include <stdexcept>

namespace Game {

int PreIntSpecular::_PreintegratedLUT() {
    // Cached, so the name is looked up once per process.
    static const int id = Engine::Shader::PropertyToID("_PreintegratedLUT");
    return id;
}

void PreIntSpecular::Awake() {
    if (!preintIBL) {
        preintIBL = resourceLoader ? resourceLoader("PreIntIBL")
                                   : Engine::Resources::Load<Engine::Texture2D>("PreIntIBL");
        // Throwing here leaves the global texture untouched and preintIBL empty, so the next Awake
        // tries the load again.
        if (!preintIBL)
            throw std::runtime_error(
                "PreIntSpecular: the built-in resource \"PreIntIBL\" is not a loadable texture");
    }
    Engine::Shader::SetGlobalTexture(_PreintegratedLUT(), preintIBL.get());
}

ENGINE_DECLARE(PreIntSpecular) {
    Engine::DeclareComponent<PreIntSpecular>("Game.PreIntSpecular")
        .Base<Engine::Behaviour>()
        .Property<&Engine::Behaviour::enabled, &Engine::Behaviour::SetEnabled>("enabled")
        .Authored()
        .StaticProperty<&PreIntSpecular::_PreintegratedLUT>("_PreintegratedLUT")
        .StaticProperty("preintIBL", [] { return PreIntSpecular::preintIBL.get(); });
}

} // namespace Game
