#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Engine {

class Component;

// Lifecycle hooks a component type overrides; the player calls only those.
enum HookBits : std::uint32_t {
    HookAwake = 1u << 0,
    HookOnEnable = 1u << 1,
    HookStart = 1u << 2,
    HookFixedUpdate = 1u << 3,
    HookUpdate = 1u << 4,
    HookLateUpdate = 1u << 5,
    HookOnDisable = 1u << 6,
    HookOnDestroy = 1u << 7,
    HookContacts = 1u << 8,
    HookApplicationPause = 1u << 9,
    HookApplicationFocus = 1u << 10,
    HookApplicationQuit = 1u << 11,
};

// What the scene needs to know about a component type: its name, its hooks and how to make or copy one.
struct ComponentType {
    std::string name;
    std::uint32_t hooks = 0;
    Component* (*create)() = nullptr;                // null when the type has no default constructor
    Component* (*clone)(const Component&) = nullptr; // null when the type cannot be copied

    bool Has(HookBits bit) const { return (hooks & bit) != 0; }
};

std::string ComponentTypeName(const std::type_info& type);

template <class T> const ComponentType& ComponentTypeOf();

} // namespace Engine
