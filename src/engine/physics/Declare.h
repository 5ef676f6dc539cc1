#pragma once

#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

namespace Engine::detail {

// Factory for component declarations: the caller passes the game object to add it to.
template <class T> void* AddComponentTo(void* gameObject) {
    return static_cast<GameObject*>(gameObject)->AddComponent<T>();
}

} // namespace Engine::detail
