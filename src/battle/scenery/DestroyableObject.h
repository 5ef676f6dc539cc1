#pragma once

#include "battle/scenery/DestroyableObjectState.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

#include <vector>

namespace Engine {
class Animation;
class AudioSource;
class Collider;
class MeshRenderer;
class Transform;
} // namespace Engine

namespace Game {

// Scenery that breaks apart when hit (its "destroy" clip, or vanishing at once without an animation
// player) and is removed animationTime seconds later. Hit once; later hits are ignored.
class DestroyableObject : public Engine::Behaviour, public IHitObject {
public:
    DestroyableObjectState state = DestroyableObjectState::IDLE;
    std::vector<Engine::Ref<Engine::Collider>> colliders;   // own and below, active ones
    std::vector<Engine::Ref<Engine::MeshRenderer>> renders; // own and below, active ones
    Engine::Ref<Engine::AudioSource> audioSource;           // on the object itself
    Engine::Ref<Engine::Animation> animation;               // on the object itself, if any
    float destroyTime = 0.0f;                               // game time at which it is removed

    void Hit(Engine::Transform* other, float animationTime, bool playSound) override;

    void Start() override;
    void FixedUpdate() override;
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    // Start's collection; a hit that comes before Start collects first.
    void Collect();
    bool _collected = false;
};

} // namespace Game
