#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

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

class ComponentType;

// One entry of a per-frame hook list: the component and its type, so a walk reads nothing else of it.
struct HookEntry {
    Component* component; // null once it left the list
    const ComponentType* type;
};
// Calls one phase's hook on the entries from `first` on while they are of one type, with the type's own
// hook called directly (no virtual call); returns the index of the first entry it did not take.
using HookRun = std::size_t (*)(std::vector<HookEntry>& list, std::size_t first, std::size_t end);

// The scene's view of a component type's declaration in the type registry, plus what only the C++ type
// knows: the hooks it overrides (each instance starts with them as its hook mask) and how to make one
// (Instantiate copies a component into a new one made so). One per C++ type (ComponentTypeOf<T>()).
class ComponentType {
public:
    ComponentType(const Reflect::TypeInfo& info, std::string cppName, std::uint32_t hooks,
                  Component* (*create)(), const HookRun (&runs)[3]);
    ComponentType(const ComponentType&) = delete;
    ComponentType& operator=(const ComponentType&) = delete;

    // The script name of its declaration; the C++ name without namespaces while it has none.
    const std::string& name() const;
    const Reflect::TypeInfo& info() const { return *_info; }
    bool Has(HookBits bit) const { return (hooks & bit) != 0; }

    const std::uint32_t hooks;
    Component* (*const create)(); // null when the type has no default constructor
    // FixedUpdate, Update and LateUpdate runs (see HookRun).
    const HookRun runs[3];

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
