#include "battle/scenery/DestroyableObject.h"

#include "battle/scenery/SceneryHit.h"
#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"

namespace Game {

void DestroyableObject::Start() {
    if (!_collected) Collect();
}

void DestroyableObject::Collect() {
    _collected = true;
    std::vector<Engine::Collider*> foundColliders;
    GetComponentsInChildren<Engine::Collider>(false, foundColliders);
    SceneryHit::Collect(colliders, foundColliders);
    std::vector<Engine::MeshRenderer*> foundRenders;
    GetComponentsInChildren<Engine::MeshRenderer>(false, foundRenders);
    SceneryHit::Collect(renders, foundRenders);
    audioSource = GetComponent<Engine::AudioSource>();
    animation = GetComponent<Engine::Animation>();
}

void DestroyableObject::Hit(Engine::Transform* /*other*/, float animationTime, bool playSound) {
    if (state != DestroyableObjectState::IDLE) return;
    SceneryHit::RequireFinite("DestroyableObject.Hit", animationTime, name());
    if (!_collected) Collect();
    state = DestroyableObjectState::BREAKING;
    SceneryHit::DisableAll(colliders);
    destroyTime = Engine::Time::time() + animationTime;
    // Without its "destroy" clip the object vanishes at once, as one without an animation player does.
    Engine::Animation* player = animation.get();
    if (!player || !player->Play("destroy")) SceneryHit::DisableAll(renders);
    if (Engine::AudioSource* source = audioSource.get(); source && playSound) source->Play();
}

void DestroyableObject::FixedUpdate() {
    if (state != DestroyableObjectState::BREAKING || Engine::Time::time() < destroyTime) return;
    state = DestroyableObjectState::DESTROY;
    Engine::Object::Destroy(gameObject());
}

void DestroyableObject::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    const auto& o = static_cast<const DestroyableObject&>(original);
    state = o.state;
    destroyTime = o.destroyTime;
}

} // namespace Game
