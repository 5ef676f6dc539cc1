#include "util/PreIntSpecular.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include "engine/app/Application.h"
#include "engine/render/Shader.h"

namespace Game {

int PreIntSpecular::_PreintegratedLUT() {
    static const int id = Engine::Shader::PropertyToID("_PreintegratedLUT");
    return id;
}

void PreIntSpecular::Awake() {
    if (!preintIBL) {
        preintIBL =
            resourceLoader
                ? resourceLoader("PreIntIBL")
                : Engine::Texture2D::LoadFile(Engine::Application::dataPath() + "/Resources/PreIntIBL.png");
    }
    Engine::Shader::SetGlobalTexture(_PreintegratedLUT(), preintIBL);
}

ENGINE_DECLARE(PreIntSpecular) {
    Engine::Reflect::Class<PreIntSpecular>("Game.PreIntSpecular")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* {
            return static_cast<Engine::GameObject*>(go)->AddComponent<PreIntSpecular>();
        })
        .StaticProperty<&PreIntSpecular::_PreintegratedLUT>("_PreintegratedLUT")
        .StaticProperty("preintIBL",
                        [] { return static_cast<Engine::Texture*>(PreIntSpecular::preintIBL.get()); });
}

} // namespace Game
