#pragma once

#include "battle/scenery/FallDownObjectState.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

#include <vector>

namespace Engine {
class AudioSource;
class Collider;
class Transform;
} // namespace Engine

namespace Game {

// Scenery that tips over away from its hitter: 90 degrees in animationTime seconds, turning on for one more
// second (90 x (t + 1) / t degrees in all) until it is removed. Hit once; later hits are ignored.
class FallDownObject : public Engine::Behaviour, public IHitObject {
public:
    FallDownObjectState state = FallDownObjectState::IDLE;
    Engine::Ref<Engine::AudioSource> audioSource;
    std::vector<Engine::Ref<Engine::Collider>> colliders;
    Engine::Vector3 downDir;  // the tipping axis; zero when hit from its own position
    float downSpeed = 20.0f;  // degrees per fixed step
    float destroyTime = 0.0f; // game time at which it is removed

    void Hit(Engine::Transform* other, float animationTime, bool playSound) override;

    void Start() override;
    void FixedUpdate() override;
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    void Collect();
    bool _collected = false;
};

} // namespace Game
