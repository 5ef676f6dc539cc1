#include "engine/scene/Behaviour.h"

#include "engine/scene/GameObject.h"

namespace Engine {

Behaviour::~Behaviour() {
    // Before the members go: a coroutine frame's locals may still refer to them.
    StopAllCoroutines();
}

void Behaviour::SetEnabled(bool value) {
    if (_enabled == value) return;
    _enabled = value;
    if (gameObject()) Refresh();
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Behaviour) {
    R::Class<Behaviour>("Engine.Behaviour")
        .Base<Component>()
        .NoFactory()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Property<&Behaviour::isActiveAndEnabled>("isActiveAndEnabled")
        .Method<&Behaviour::StopAllCoroutines>("StopAllCoroutines");
}

} // namespace Engine
