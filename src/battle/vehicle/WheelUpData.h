#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Transform.h"

#include <cstdint>

namespace Game {

// One upper (return) roller of a track, authored on the vehicle model.
struct WheelUpData {
    WheelUpData() = default;
    WheelUpData(std::int32_t index, Engine::Transform* wheelRoot, float wheelRadius)
        : index(index), wheelRoot(wheelRoot), wheelRadius(wheelRadius) {}

    std::int32_t index = 0;
    Engine::Ref<Engine::Transform> wheelRoot;
    float wheelRadius = 0.0f;
};

} // namespace Game
