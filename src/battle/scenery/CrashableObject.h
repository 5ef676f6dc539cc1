#pragma once

#include "battle/scenery/CrashableObjectState.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

namespace Engine {
class AudioSource;
class Transform;
} // namespace Engine

namespace Game {

// Scenery that swaps its intact model for a wreck when hit; the wreck stays. Hit once; later hits are
// ignored, so the sound plays once.
class CrashableObject : public Engine::Behaviour, public IHitObject {
public:
    CrashableObjectState state = CrashableObjectState::IDLE;
    Engine::Ref<Engine::Transform> body;  // the intact model (authored)
    Engine::Ref<Engine::Transform> crash; // the wrecked model (authored)
    Engine::Ref<Engine::AudioSource> audioSource;

    // animationTime is not used.
    void Hit(Engine::Transform* collider, float animationTime, bool playSound) override;

    void Start() override;
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    void Collect();
    bool _collected = false;
};

} // namespace Game
