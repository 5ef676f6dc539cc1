#include "engine/scene/Component.h"

#include "engine/loop/Player.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"

#include <fmt/format.h>

namespace Engine {

namespace detail {
void LogHookError(const Component* component, const ComponentType& type, const char* hook,
                  const std::exception* error) {
    std::string where;
    if (!component) {
        where = fmt::format("{} of {} (a component destroyed during the call)", hook, type.name);
    } else {
        const GameObject* go = component->gameObject();
        where = fmt::format("{} of {} on '{}'", hook, type.name, go ? go->name() : "");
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

bool Component::isActiveAndEnabled() const {
    return _gameObject && !_gameObject->_destroying && _gameObject->activeInHierarchy() && enabledSelf();
}

const std::string& Component::name() const {
    return _gameObject ? _gameObject->name() : Object::name();
}

void Component::SetName(std::string name) {
    if (_gameObject)
        _gameObject->SetName(std::move(name));
    else
        Object::SetName(std::move(name));
}

std::string Component::ToString() const {
    return fmt::format("{} ({})", name(), _type ? _type->name : "Component");
}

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

void Component::RefreshEnabledState() {
    bool should = isActiveAndEnabled();
    if (should == _live) return;
    Player* player = Player::Current();
    _live = should;
    if (should) {
        if (player) {
            if (_started)
                player->OnComponentLive(this);
            else
                player->QueueStart(this);
        }
        if (_type->Has(HookOnEnable)) detail::CallHook(*this, "OnEnable", [this] { OnEnable(); });
    } else {
        if (player) player->OnComponentDead(this);
        if (_type->Has(HookOnDisable)) detail::CallHook(*this, "OnDisable", [this] { OnDisable(); });
    }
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
        .Method("GetComponent", [](const C& c, const R::TypeInfo* type) -> Component* {
            if (!type || !type->isInstance)
                throw std::invalid_argument("GetComponent: type is not a component type");
            for (Component* other : c.gameObject()->components())
                if (type->isInstance(other)) return other;
            return nullptr;
        });
}

} // namespace Engine
