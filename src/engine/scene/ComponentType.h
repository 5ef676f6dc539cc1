#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace Engine {

class Component;
namespace Reflect {
struct TypeInfo;
}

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

// The scene's view of a component type's declaration in the type registry, plus what only the C++ type
// knows: the hooks it overrides (each instance starts with them as its hook mask) and how to make or
// copy one. One per C++ type (ComponentTypeOf<T>()).
class ComponentType {
public:
    ComponentType(const Reflect::TypeInfo& info, std::string cppName, std::uint32_t hooks,
                  Component* (*create)(), Component* (*clone)(const Component&));
    ComponentType(const ComponentType&) = delete;
    ComponentType& operator=(const ComponentType&) = delete;

    // The script name of its declaration; the C++ name without namespaces while it has none.
    const std::string& name() const;
    const Reflect::TypeInfo& info() const { return *_info; }
    bool Has(HookBits bit) const { return (hooks & bit) != 0; }

    const std::uint32_t hooks;
    Component* (*const create)();                // null when the type has no default constructor
    Component* (*const clone)(const Component&); // null when the type cannot be copied

    // A component type by the full ("Engine.Transform") or script name of its declaration; null when no
    // declared component type has it (see DeclareComponent).
    static const ComponentType* Find(std::string_view name);
    // The component type of a C++ type whose ComponentTypeOf was made; null otherwise.
    static const ComponentType* Find(const std::type_info& cpp);

private:
    const Reflect::TypeInfo* _info;
    std::string _cppName;
};

std::string ComponentTypeName(const std::type_info& type);

template <class T> const ComponentType& ComponentTypeOf();

} // namespace Engine
