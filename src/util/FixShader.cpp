/*
 * Passes its own object to GameUtil::FixShaders once, on start; it keeps no state, so shaders
 * assigned later are not rebound by it.
 */
#include "util/FixShader.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include "util/GameUtil.h"

namespace Game {

void FixShader::Start() {
    GameUtil::FixShaders(gameObject());
}

ENGINE_DECLARE(FixShader) {
    Engine::DeclareComponent<FixShader>("Game.FixShader")
        .Base<Engine::Behaviour>()
        .Property<&Engine::Behaviour::enabled, &Engine::Behaviour::SetEnabled>("enabled")
        .Authored();
}

} // namespace Game
