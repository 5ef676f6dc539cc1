/*
 * Registers the shared input values as static fields under Game.GameInput, so they are reached by
 * name without an instance, which cannot be made.
 */
#include "input/GameInput.h"
#include "engine/reflect/Declare.h"

namespace Game {

namespace R = Engine::Reflect;

ENGINE_DECLARE(GameInput) {
    R::Static<GameInput>("Game.GameInput")
        .StaticField<&GameInput::Vertical>("Vertical")
        .StaticField<&GameInput::Horizontal>("Horizontal")
        .StaticField<&GameInput::MouseX>("MouseX")
        .StaticField<&GameInput::MouseY>("MouseY")
        .StaticField<&GameInput::Fire>("Fire");
}

} // namespace Game
