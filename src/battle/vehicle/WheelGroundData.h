#pragma once

#include "engine/core/Ref.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Transform.h"

#include <cstdint>

namespace Game {

// One road wheel of a track, authored on the vehicle model.
struct WheelGroundData {
    WheelGroundData() = default;
    WheelGroundData(std::int32_t index, Engine::Transform* wheelBone, float wheelRadius);

    // Activates or deactivates the object that carries the wheel collider; ignored when it is absent.
    void ToggleWheelCollider(bool enable) const;

    std::int32_t index = 0;
    // The visible wheel; optional.
    Engine::Ref<Engine::Transform> wheelBone;
    // As authored; the animation uses the collider's own radius.
    float wheelRadius = 0.0f;
    Engine::Ref<Engine::Transform> wheelColliderRoot;
    Engine::Ref<Engine::WheelCollider> wheelCollider;
    // The track segment under the wheel; optional.
    Engine::Ref<Engine::Transform> trackBone;
};

} // namespace Game
