#pragma once

#include "engine/core/Random.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace Engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// Emits particles at a rate for its duration (again and again when looping); each lives for a start
// lifetime drawn between two bounds. Headless: particles are ages and lifetimes, stepped each frame by the
// scaled (or unscaled) delta times the simulation speed. Playing, stop and clear act on the system and,
// when asked, on every particle system below it.
class ParticleSystem : public Component {
public:
    ParticleSystem();

    // Main settings.
    float duration = 5.0f;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetimeMin = 5.0f;
    float startLifetimeMax = 5.0f;
    float emissionRate = 10.0f; // particles per second
    bool emissionEnabled = true;
    float simulationSpeed = 1.0f;
    bool useUnscaledTime = false;
    bool useAutoRandomSeed = true;
    std::uint32_t randomSeed = 0;
    int maxParticles() const { return _maxParticles; }
    // Throws std::invalid_argument when negative; drops the youngest particles above the new limit.
    void SetMaxParticles(int value);

    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    bool isEmitting() const { return _playing && !_paused && _emitting; }
    // Not playing and no particle left.
    bool isStopped() const { return !_playing && _ages.empty(); }
    bool IsAlive(bool withChildren = true) const;
    int particleCount() const { return static_cast<int>(_ages.size()); }
    // Seconds into the current cycle.
    float time() const { return _time; }

    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Advances by `t` seconds at once (from the start when `restart`), in steps of the fixed delta when
    // `fixedTimeStep`, and leaves the system paused. A long `t` costs no more than its last stretch (whole
    // cycles no particle outlives are skipped), and at most kMaxSimulateSteps steps are taken; the rest of
    // `t` is dropped. Throws std::invalid_argument when t is negative, infinite or NaN.
    static constexpr long long kMaxSimulateSteps = 100000;
    void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);
    void Emit(int count);

    void Awake() override;
    void Update() override;

private:
    template <class F> void ForSelfAndChildren(bool withChildren, F&& f);
    void Restart();
    void Step(float dt);
    void Advance(double t, bool fixedTimeStep);
    // Ages the particles by dt, retiring those past their lifetime; emits nothing.
    void Age(double dt);
    void Spawn(int count);

    int _maxParticles = 1000;
    bool _playing = false;
    bool _paused = false;
    bool _emitting = false;
    float _time = 0.0f;
    float _emitDebt = 0.0f;
    std::vector<float> _ages, _lifetimes; // reserved to maxParticles: no allocation while stepping
    Rng _rng{0};
};

} // namespace Engine
