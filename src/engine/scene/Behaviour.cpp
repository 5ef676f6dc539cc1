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

// Behaviour is declared for scripts with the frame loop, which runs its coroutines
// (loop/BehaviourExports.cpp).
