#pragma once

#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Game {

// Turns its object about the vertical axis while the primary mouse button is held.
class CameraOrbit : public Engine::Behaviour {
public:
    float xSpeed = 120.0f;
    float yAngle = 0.0f;
    Engine::Vector3 defaultAngles;

    void Awake() override;
    void LateUpdate() override;
};

} // namespace Game
