#include "engine/scene/Behaviour.h"

#include "engine/loop/Player.h"
#include "engine/scene/GameObject.h"

#include <stdexcept>

namespace Engine {

Behaviour::~Behaviour() {
    StopAllCoroutines();
}

void Behaviour::SetEnabled(bool value) {
    if (_enabled == value) return;
    _enabled = value;
    if (gameObject()) RefreshEnabledState();
}

CoroutineHandle Behaviour::StartCoroutine(Coroutine routine) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("StartCoroutine: no running player");
    if (!gameObject() || !gameObject()->activeInHierarchy())
        throw std::logic_error("StartCoroutine: coroutine couldn't be started because the game object '" +
                               (gameObject() ? gameObject()->name() : std::string()) + "' is inactive");
    return player->scheduler().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(CoroutineHandle handle) {
    if (Player* player = Player::Current()) player->scheduler().Stop(handle);
}

void Behaviour::StopAllCoroutines() {
    if (_coroutines == 0) return;
    if (Player* player = Player::Current()) player->scheduler().StopAll(this);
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
