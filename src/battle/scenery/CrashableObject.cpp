#include "battle/scenery/CrashableObject.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Game {

namespace {

// Activation runs the hooks below the model, which may destroy anything, this object included.
void SetActive(const Engine::Ref<Engine::Transform>& model, bool active) {
    if (Engine::Transform* t = model.get(); t && t->gameObject()->activeSelf() != active)
        t->gameObject()->SetActive(active);
}

} // namespace

void CrashableObject::Start() {
    if (!_collected) Collect();
}

void CrashableObject::Collect() {
    _collected = true;
    audioSource = GetComponent<Engine::AudioSource>();
    // A copy of a wreck stays a wreck.
    if (state != CrashableObjectState::IDLE) return;
    const Engine::Ref<Engine::Transform> wreck = crash;
    SetActive(body, true);
    SetActive(wreck, false);
}

void CrashableObject::Hit(Engine::Transform* /*collider*/, float /*animationTime*/, bool playSound) {
    if (state != CrashableObjectState::IDLE) return;
    if (!_collected) Collect();
    if (state != CrashableObjectState::IDLE) return; // hit again from a hook while collecting
    // Marked first: the activations below run hooks that may hit it again or destroy it.
    state = CrashableObjectState::DESTROY;
    if (Engine::AudioSource* source = audioSource.get(); source && playSound) source->Play();
    const Engine::Ref<Engine::Transform> wreck = crash;
    SetActive(body, false);
    SetActive(wreck, true);
}

void CrashableObject::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    state = static_cast<const CrashableObject&>(original).state;
}

} // namespace Game
