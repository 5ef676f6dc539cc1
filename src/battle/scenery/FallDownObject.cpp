#include "battle/scenery/FallDownObject.h"

#include "battle/scenery/SceneryHit.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Game {

void FallDownObject::Start() {
    if (!_collected) Collect();
}

void FallDownObject::Collect() {
    _collected = true;
    audioSource = GetComponent<Engine::AudioSource>();
    std::vector<Engine::Collider*> found;
    GetComponentsInChildren<Engine::Collider>(false, found);
    SceneryHit::Collect(colliders, found);
}

void FallDownObject::Hit(Engine::Transform* other, float animationTime, bool playSound) {
    if (state != FallDownObjectState::IDLE) return;
    SceneryHit::RequireFinite("FallDownObject.Hit", animationTime, name());
    // The turn per step is 90 / animationTime degrees: zero or less has no speed to turn at.
    if (!(animationTime > 0.0f))
        throw std::invalid_argument(fmt::format(
            "FallDownObject.Hit: animationTime must be positive, got {} (on '{}')", animationTime, name()));
    if (!_collected) Collect();
    state = FallDownObjectState::FALLING_DOWN;
    SceneryHit::DisableAll(colliders);
    downSpeed = Engine::Time::fixedDeltaTime() * 90.0f / animationTime;
    // Away from the hitter, level: the axis is that direction turned a quarter about the vertical. An
    // absent hitter, or one at the object's own position, gives no axis: the object stays upright.
    Engine::Vector3 d;
    if (other) {
        d = transform()->position() - other->position();
        d.y = 0.0f;
    }
    downDir = Engine::Quaternion::Euler(0.0f, 90.0f, 0.0f) * d;
    destroyTime = Engine::Time::time() + animationTime + 1.0f;
    if (Engine::AudioSource* source = audioSource.get(); source && playSound) source->Play();
}

void FallDownObject::FixedUpdate() {
    if (state != FallDownObjectState::FALLING_DOWN) return;
    Engine::Transform* t = transform();
    if (downDir.sqrMagnitude() > 0.0f) t->RotateAround(t->position(), downDir, downSpeed);
    if (Engine::Time::time() < destroyTime) return;
    state = FallDownObjectState::DOWN;
    Engine::Object::Destroy(gameObject());
}

void FallDownObject::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    const auto& o = static_cast<const FallDownObject&>(original);
    state = o.state;
    downDir = o.downDir;
    downSpeed = o.downSpeed;
    destroyTime = o.destroyTime;
}

} // namespace Game
