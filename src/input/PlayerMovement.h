#pragma once

#include "engine/scene/Behaviour.h"

namespace Game {

// Development mover for trying scenes out: W/S along the object's forward axis, A/D along its left axis,
// the mouse's horizontal movement turns it about the world's vertical axis.
class PlayerMovement : public Engine::Behaviour {
public:
    // Units per second.
    float movementSpeed = 10.0f;
    // Degrees per unit of the "Mouse X" axis.
    float lookatspeed = 5.0f;

    void Update() override;
};

} // namespace Game
