#include "battle/projectile/ParticleSystemReverseSimulationSuperSimple.h"

#include "engine/loop/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"

#include <cmath>

namespace Game {

namespace {

constexpr auto kClear = Engine::ParticleSystemStopBehavior::StopEmittingAndClear;

// The engine refuses negative, infinite and NaN spans; anything before the start shows nothing.
bool Playable(float t) {
    return std::isfinite(t) && t >= 0.0f;
}

} // namespace

void ParticleSystemReverseSimulationSuperSimple::OnEnable() {
    if (particleSystems.empty()) {
        std::vector<Engine::ParticleSystem*> found;
        GetComponentsInChildren<Engine::ParticleSystem>(false, found);
        particleSystems.assign(found.begin(), found.end());
    }
    simulationTimes.assign(particleSystems.size(), 0.0f);
    Engine::ParticleSystem* root = particleSystems.empty() ? nullptr : particleSystems.front().get();
    if (root && Playable(startTime)) root->Simulate(startTime, true, false, true);
}

void ParticleSystemReverseSimulationSuperSimple::Update() {
    // Stopped one by one rather than through the root's children: the list holds them all, and the walk
    // would allocate every frame.
    for (const Engine::Ref<Engine::ParticleSystem>& system : particleSystems)
        if (system) system->Stop(false, kClear);
    // The scripts may hand over another list; its new systems start from startTime.
    if (simulationTimes.size() != particleSystems.size())
        simulationTimes.resize(particleSystems.size(), 0.0f);
    const float frameDt = Engine::Time::deltaTime();
    const float unscaledDt = Engine::Time::unscaledDeltaTime();
    for (std::size_t i = particleSystems.size(); i-- > 0;) {
        Engine::ParticleSystem* system = particleSystems[i].get();
        if (!system) continue;
        // A fixed seed makes every replay draw the same particles.
        const bool autoSeed = system->useAutoRandomSeed;
        system->useAutoRandomSeed = false;
        system->Play(false);
        const float dt = system->useUnscaledTime ? unscaledDt : frameDt;
        simulationTimes[i] -= dt * system->simulationSpeed * simulationSpeedScale;
        const float t = startTime + simulationTimes[i];
        if (Playable(t)) system->Simulate(t, false, false, true);
        system->useAutoRandomSeed = autoSeed;
        if (!Playable(t)) {
            system->Play(false);
            system->Stop(false, kClear);
        }
    }
}

} // namespace Game
