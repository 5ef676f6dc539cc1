/*
 * Keeps one process-wide index, guarded by a mutex, from C++ types to their scene component types.
 * The constructor enters each instance, and a lookup by declared name goes through the type
 * registry first and then through this index.
 */
#include "engine/scene/ComponentType.h"

#include "engine/core/TypeName.h"
#include "engine/reflect/TypeInfo.h"

#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace Engine {

namespace {
struct Known {
    std::mutex mutex; // types may be made from static initialisers in any order
    std::unordered_map<std::type_index, const ComponentType*> byCpp;
};
Known& known() {
    static Known k;
    return k;
}
} // namespace

ComponentType::ComponentType(const Reflect::TypeInfo& info, std::string cppName, std::uint32_t hooks_,
                             Component* (*create_)(), const HookRun (&runs_)[3])
    : hooks(hooks_), create(create_), runs{runs_[0], runs_[1], runs_[2]}, _info(&info),
      _cppName(std::move(cppName)) {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    // emplace leaves an existing entry alone, so the first instance made for a C++ type stays the
    // one Find returns.
    k.byCpp.emplace(std::type_index(*info.cppType), this);
}

const std::string& ComponentType::name() const {
    return _info->declared ? _info->name : _cppName;
}

const ComponentType* ComponentType::Find(const std::type_info& cpp) {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    auto it = k.byCpp.find(std::type_index(cpp));
    return it == k.byCpp.end() ? nullptr : it->second;
}

const ComponentType* ComponentType::Find(std::string_view name) {
    const Reflect::TypeInfo* info = Reflect::Registry::Find(name);
    // A declared name may belong to a type without a component type; the second lookup then gives
    // null.
    return info ? Find(*info->cppType) : nullptr;
}

std::string ComponentTypeName(const std::type_info& type) {
    return SimpleTypeName(type);
}

} // namespace Engine
