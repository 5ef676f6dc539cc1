#pragma once

#include "engine/scene/Behaviour.h"

namespace Game {

// Rebinds the shaders of its object's materials to the loaded ones when it starts.
class FixShader : public Engine::Behaviour {
public:
    void Start() override;
};

} // namespace Game
