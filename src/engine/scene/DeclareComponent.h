#pragma once

#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include <string_view>
#include <type_traits>

namespace Engine {

// Declares a component type (in its own .cpp, inside ENGINE_DECLARE): its registry entry, whose factory
// adds the component to the game object passed as context, and its scene type, so content and scripts
// find it by name (ComponentType::Find). Its authored properties are what Instantiate copies (see
// ComponentCopy.h), handles into the copied hierarchy re-pointed at the copies.
template <class T> Reflect::Declaration<T> DeclareComponent(std::string_view fullName) {
    static_assert(std::is_base_of_v<Component, T>);
    ComponentTypeOf<T>();
    Reflect::Declaration<T> declaration = Reflect::Class<T>(fullName);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        declaration.Factory([](void* gameObject) -> void* {
            return static_cast<GameObject*>(gameObject)->AddComponent<T>();
        });
    else
        declaration.NoFactory();
    return declaration;
}

} // namespace Engine
