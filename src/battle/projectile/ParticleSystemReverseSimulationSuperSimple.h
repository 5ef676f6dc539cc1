#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace Engine {
class ParticleSystem;
}

namespace Game {

// Plays the particle systems below it backwards: each frame it re-simulates them from their start to an
// earlier moment, from startTime back to 0, after which they stay empty. Restarts each time it is enabled.
// Meant for short effects: every frame costs a simulation from the start.
class ParticleSystemReverseSimulationSuperSimple : public Engine::Behaviour {
public:
    // The active systems on the object and below (the first is the root), collected when first enabled
    // unless authored.
    std::vector<Engine::Ref<Engine::ParticleSystem>> particleSystems;
    // Seconds each system has been played back so far (0 or less), one per system.
    std::vector<float> simulationTimes;
    float startTime = 2.0f;
    float simulationSpeedScale = 1.0f;

    void OnEnable() override;
    void Update() override;
};

} // namespace Game
