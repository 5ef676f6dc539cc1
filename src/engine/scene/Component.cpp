/*
 * Drives a component's lifecycle hooks and keeps its world informed of whether it is live. Refresh
 * moves it up or down as its state changes, while RunDisableHook and RunDestroyHook serve
 * teardown. A hook may destroy the very component it runs on, so these three hold a Ref to it and
 * return false once that has gone. The remaining methods mostly forward to the game object, and
 * the declaration at the end offers the lookups to scripts.
 */
#include "engine/scene/Component.h"

#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <fmt/format.h>

namespace Engine {

namespace detail {
// A null component means that it died during the call, so only the hook and type can be named. A
// null error means that what was thrown carries no std::exception to describe it.
void LogHookError(const Component* component, const ComponentType& type, const char* hook,
                  const std::exception* error) {
    std::string where;
    if (!component) {
        where = fmt::format("{} of {} (a component destroyed during the call)", hook, type.name());
    } else {
        const GameObject* go = component->gameObject();
        where = fmt::format("{} of {} on '{}'", hook, type.name(), go ? go->name() : "");
    }
    if (error) {
        Debug::LogException(*error, where);
    } else {
        Debug::LogError(where + ": unknown error");
    }
}
} // namespace detail

Component::~Component() {
    ++detail::g_componentDeaths;
    // Normally it left the lists when it stopped being enabled; this keeps a stray entry from dangling.
    if (_slots[0] >= 0 || _slots[1] >= 0 || _slots[2] >= 0)
        if (_world) _world->Leave(this);
    MarkDestroyed();
}

Transform* Component::transform() const {
    return _gameObject ? _gameObject->transform() : nullptr;
}

const std::string& Component::tag() const {
    return _gameObject->tag();
}

bool Component::CompareTag(std::string_view tag) const {
    return _gameObject && _gameObject->CompareTag(tag);
}

// Without a game object this is false, never a fault: the tests run left to right and stop at the
// first failure. enabledSelf stays true for components that have no enabled flag.
bool Component::isActiveAndEnabled() const {
    return alive() && _gameObject && _gameObject->activeInHierarchy() && enabledSelf();
}

void Component::SetHookMask(std::uint32_t hooks) {
    if (hooks == _hooks) return;
    World* world = _world;
    // A slot of -1 means the component is not in that list; one real index is enough to count as
    // joined.
    bool joined = _slots[0] >= 0 || _slots[1] >= 0 || _slots[2] >= 0;
    // Leaves with the old mask still set and joins with the new one, so each call sees the mask
    // that goes with its side of the change.
    if (world && joined) world->Leave(this);
    _hooks = hooks;
    if (world && joined) world->Join(this);
}

const std::string& Component::name() const {
    return _gameObject ? _gameObject->name() : Object::name();
}

// Renames the whole game object when attached, so its other components answer to the new name too.
void Component::SetName(std::string name) {
    if (_gameObject)
        _gameObject->SetName(std::move(name));
    else
        Object::SetName(std::move(name));
}

// A type named Camera on an object named Main gives "Main (Camera)".
std::string Component::ToString() const {
    return fmt::format("{} ({})", name(), _type ? _type->name() : "Component");
}

// A component without a game object has no list to be removed from and deletes itself. An attached
// one goes through its object, except for the Transform, which can only go together with the
// object.
void Component::DestroyNow() {
    if (!_gameObject) {
        delete this;
        return;
    }
    if (_gameObject->transform() == this)
        throw std::logic_error("cannot destroy the Transform of '" + _gameObject->name() +
                               "'; destroy the game object instead");
    _gameObject->RemoveComponent(this);
}

// Needs a game object, which it reads unchecked; Behaviour::SetEnabled tests for one before
// calling.
bool Component::Refresh() {
    Ref<Component> self(this);
    if (!_awoken && _gameObject->activeInHierarchy()) {
        // Set before the hook, so an Awake that leads back into Refresh does not run a second
        // time. Awake depends only on the object being active: a disabled behaviour still gets it.
        _awoken = true;
        if (HasHook(HookAwake)) detail::CallHook(*this, "Awake", [this] { Awake(); });
        if (!self) return false;
    }
    // Worked out after Awake, which may have changed the enabled flag or deactivated the object.
    const bool should = isActiveAndEnabled();
    if (should != _live) {
        // Set before the hook, so a nested Refresh compares with the new state. If OnEnable
        // disables its own component, the inner call finds _live true and should false and runs
        // OnDisable; set afterwards, the inner call would see no change.
        _live = should;
        // Chosen once and then kept. It may stay null when there is no current world; the hooks
        // still run, only the world's bookkeeping is skipped.
        if (should && !_world) {
            const Scene* scene = _gameObject->scene();
            _world = scene && scene->world() ? scene->world() : World::Current();
        }
        World* world = _world;
        if (should) {
            if (world) world->Enable(this);
            if (HasHook(HookOnEnable)) detail::CallHook(*this, "OnEnable", [this] { OnEnable(); });
        } else {
            if (world) world->Disable(this);
            if (HasHook(HookOnDisable)) detail::CallHook(*this, "OnDisable", [this] { OnDisable(); });
        }
        if (!self) return false;
    }
    // Depends on the object, not the enabled flag: disabling a behaviour leaves its coroutines
    // running, deactivating its object stops them.
    if (!_gameObject->activeInHierarchy()) Suspend();
    return true;
}

bool Component::RunDisableHook() {
    if (!_live) return true;
    Ref<Component> self(this);
    // Cleared before the hook, so teardown reached again from inside OnDisable does not repeat it.
    _live = false;
    if (_world) _world->Disable(this);
    if (HasHook(HookOnDisable)) detail::CallHook(*this, "OnDisable", [this] { OnDisable(); });
    return static_cast<bool>(self);
}

bool Component::RunDestroyHook() {
    Ref<Component> self(this);
    // Coroutines stop before OnDestroy, so none is left running on state that the hook tears down.
    Suspend();
    // A component that was never awoken gets no OnDestroy. The flag is set before the call, which
    // keeps it to one run even if the hook leads back here.
    if (_awoken && !_destroyHookRun) {
        _destroyHookRun = true;
        if (HasHook(HookOnDestroy)) detail::CallHook(*this, "OnDestroy", [this] { OnDestroy(); });
    }
    return static_cast<bool>(self);
}

} // namespace Engine

#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Component) {
    using C = Component;
    R::Class<C>("Engine.Component")
        .Base<Object>()
        .NoFactory()
        .Property<&C::gameObject>("gameObject")
        .Property<&C::transform>("transform")
        .Property("tag", [](const C& c) { return c.tag(); })
        .Method("CompareTag", [](const C& c, std::string_view tag) { return c.CompareTag(tag); })
        // As on its game object.
        .Method(
            "GetComponent",
            [](const C& c, const R::TypeInfo* type) { return ComponentLookup::First(*c.gameObject(), type); })
        .Method(
            "GetComponents",
            [](const C& c, const R::TypeInfo* type) { return ComponentLookup::All(*c.gameObject(), type); })
        .Method("GetComponentInChildren",
                [](const C& c, const R::TypeInfo* type) {
                    // The form without includeInactive passes false, matching the default of the
                    // C++ templates.
                    return ComponentLookup::InChildren(*c.gameObject(), type, false);
                })
        .Method("GetComponentInChildren",
                [](const C& c, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::InChildren(*c.gameObject(), type, includeInactive);
                })
        .Method("GetComponentsInChildren",
                [](const C& c, const R::TypeInfo* type) {
                    return ComponentLookup::AllInChildren(*c.gameObject(), type, false);
                })
        .Method("GetComponentsInChildren",
                [](const C& c, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::AllInChildren(*c.gameObject(), type, includeInactive);
                })
        .Method("GetComponentInParent",
                [](const C& c, const R::TypeInfo* type) {
                    return ComponentLookup::InParent(*c.gameObject(), type, false);
                })
        .Method("GetComponentInParent", [](const C& c, const R::TypeInfo* type, bool includeInactive) {
            return ComponentLookup::InParent(*c.gameObject(), type, includeInactive);
        });
}

} // namespace Engine
