#include "util/FixShader.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include "util/GameUtil.h"

namespace Game {

void FixShader::Start() {
    GameUtil::FixShaders(gameObject());
}

ENGINE_DECLARE(FixShader) {
    Engine::Reflect::Class<FixShader>("Game.FixShader")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* {
            return static_cast<Engine::GameObject*>(go)->AddComponent<FixShader>();
        });
}

} // namespace Game
