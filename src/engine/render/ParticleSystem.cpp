/*
 * Simulates particles without drawing them: each particle is one entry in two parallel arrays, its
 * age and its lifetime. Update turns frame time into a Step, which ages and retires particles
 * first, then moves the emission clock and spawns new ones. Simulate reaches the same Step through
 * Advance, which shortens a long span before stepping it. The control calls change the playing,
 * paused and emitting flags, on one system or on those below it too, and later steps read them.
 * When emission runs out by itself, a system keeps playing until its last particle has died.
 */
#include "engine/render/ParticleSystem.h"
#include "engine/core/Ref.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

// The counter makes two calls within one clock tick differ, since each call XORs another multiple
// into the time. The mask keeps 31 bits, so the seed is never negative.
int AutoSeed() {
    static std::uint64_t counter = 0;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<int>((now ^ (++counter * 0x9E3779B97F4A7C15ull)) & 0x7FFFFFFF);
}

} // namespace

ParticleSystem::ParticleSystem() {
    _ages.reserve(static_cast<std::size_t>(_maxParticles));
    _lifetimes.reserve(static_cast<std::size_t>(_maxParticles));
}

// Entry i of one array belongs to entry i of the other, so both are always cut to the same length.
// Lowering the limit keeps the memory already reserved. A negative value throws before anything
// changes.
void ParticleSystem::SetMaxParticles(int value) {
    if (value < 0)
        throw std::invalid_argument(
            fmt::format("ParticleSystem '{}': maxParticles must not be negative, got {}", name(), value));
    _maxParticles = value;
    if (_ages.size() > static_cast<std::size_t>(value)) {
        _ages.resize(static_cast<std::size_t>(value));
        _lifetimes.resize(static_cast<std::size_t>(value));
    }
    _ages.reserve(static_cast<std::size_t>(value));
    _lifetimes.reserve(static_cast<std::size_t>(value));
}

namespace {
// Shared by nested walks (a callback may play other systems): each walk owns what it pushed above its
// base and drops it at the end, so a pooled shot's effects allocate nothing once the stack has grown.
thread_local std::vector<ParticleSystem*> t_found;
// Held as Ref, not as raw pointers, so that a system destroyed by an earlier callback of the same
// walk can be noticed and passed over.
thread_local std::vector<Ref<ParticleSystem>> t_systems;

// Remembers both stack heights on entry and restores them on every way out, including an exception
// from the callback or an early return.
struct SystemsScope {
    std::size_t foundBase = t_found.size();
    std::size_t base = t_systems.size();
    SystemsScope() = default;
    SystemsScope(const SystemsScope&) = delete;
    SystemsScope& operator=(const SystemsScope&) = delete;
    ~SystemsScope() {
        t_found.resize(foundBase);
        t_systems.resize(base);
    }
};
} // namespace

// Calls f on this system alone, or on each one found by the component search. The list is complete
// before the first call, so what a callback adds to the hierarchy is not visited.
template <class F> void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    SystemsScope scope;
    // GetComponentsInChildren appends; only this walk's part of the buffer is taken.
    gameObject()->GetComponentsInChildren<ParticleSystem>(true, t_found);
    for (std::size_t i = scope.foundBase; i < t_found.size(); ++i)
        t_systems.emplace_back(t_found[i]);
    // Emptied before the callbacks run, so a nested walk starts from the same height and the
    // buffer stays small.
    t_found.resize(scope.foundBase);
    // The end is fixed and entries are reached by index, because a nested walk may push onto this
    // vector and move its storage. It drops its own entries again, so those from base to end stay
    // in place.
    const std::size_t end = t_systems.size();
    for (std::size_t i = scope.base; i < end; ++i)
        if (ParticleSystem* s = t_systems[i].get()) f(*s);
}

// Runs no callback while walking, so raw pointers are enough here. Paused systems and stopped ones
// with particles left both count as alive.
bool ParticleSystem::IsAlive(bool withChildren) const {
    if (!withChildren) return !isStopped();
    SystemsScope scope;
    gameObject()->GetComponentsInChildren<ParticleSystem>(true, t_found);
    for (std::size_t i = scope.foundBase; i < t_found.size(); ++i)
        if (!t_found[i]->isStopped()) return true;
    return false;
}

// Puts the clock, the fractional emission and the particles back to the start. With a fixed
// randomSeed the generator restarts too, so the same steps draw the same lifetimes again.
void ParticleSystem::Restart() {
    _time = 0.0f;
    _emitDebt = 0.0f;
    _ages.clear();
    _lifetimes.clear();
    _rng = Rng(useAutoRandomSeed ? AutoSeed() : static_cast<int>(randomSeed & 0x7FFFFFFF));
}

// A paused system only resumes where it was, and one already playing is left alone.
void ParticleSystem::Play(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        if (s._paused) {
            s._paused = false;
            return;
        }
        if (s._playing) return;
        // Particles left over from a stop that did not clear live on beside the new ones, so the
        // full reset happens only when none remain.
        if (s._ages.empty()) s.Restart();
        s._playing = true;
        s._emitting = true;
    });
}

// Only a playing system can be paused, so a stopped one whose last particles are fading keeps
// ageing them.
void ParticleSystem::Pause(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        if (s._playing) s._paused = true;
    });
}

// Without clearing, the remaining particles go on ageing, because Update still steps a system that
// has any. isStopped turns true once they are gone.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForSelfAndChildren(withChildren, [behavior](ParticleSystem& s) {
        s._playing = false;
        s._paused = false;
        s._emitting = false;
        s._time = 0.0f;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
            s._ages.clear();
            s._lifetimes.clear();
        }
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSelfAndChildren(withChildren, [](ParticleSystem& s) {
        s._ages.clear();
        s._lifetimes.clear();
    });
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) {
    if (!std::isfinite(t))
        throw std::invalid_argument(fmt::format(
            "ParticleSystem.Simulate: t must be a finite number of seconds, got {} (on '{}')", t, name()));
    if (t < 0.0f)
        throw std::invalid_argument(
            fmt::format("ParticleSystem.Simulate: t must not be negative, got {} (on '{}')", t, name()));
    ForSelfAndChildren(withChildren, [t, restart, fixedTimeStep](ParticleSystem& s) {
        // A system that is not playing has no run to continue, so it starts afresh even when
        // restart is false.
        if (restart || !s._playing) {
            s.Restart();
            s._emitting = true;
        }
        // Step emits only while playing is set. The pause that follows Advance keeps Update from
        // moving the simulated state further.
        s._playing = true;
        s._paused = false;
        s.Advance(t, fixedTimeStep);
        s._paused = true;
    });
}

// Moves the system by t seconds, at a cost bounded by the settings and not by t. Simulate has
// already rejected negative and non-finite values.
void ParticleSystem::Advance(double t, bool fixedTimeStep) {
    // Only the last stretch of a long span leaves a trace: a looping system skips whole cycles older than
    // any particle can live (its particles just age through them), and a finished one only ages.
    const double life = std::max({0.0f, startLifetimeMin, startLifetimeMax});
    const double cycle = duration;
    const bool loops = loop && cycle > 0.0;
    double tail = 0.0; // aged through at the end, with nothing emitted
    if (loops) {
        const double keep = life + cycle;
        if (t > keep + cycle) {
            // The part skipped is a whole number of cycles, so the position in the cycle is not
            // disturbed. With duration 5 and lifetime 5, keep is 10; for t = 23, last is 10 + 3 =
            // 13, and the existing particles first age by the other 10.
            const double last = keep + std::fmod(t - keep, cycle); // exact, however large t is
            Age(t - last);
            t = last;
        }
    } else {
        // The rest of the emission, one full lifetime and a spare step are worth stepping. At time
        // 0 with duration 5, lifetime 5 and a fixed delta of 0.02, keep is 10.02, so t = 60 leaves
        // a tail of 49.98.
        const double keep = std::max(0.0, cycle - _time) + life + Time::fixedDeltaTime();
        if (t > keep) {
            tail = t - keep;
            t = keep;
        }
    }
    if (!fixedTimeStep) {
        Step(static_cast<float>(t));
    } else {
        // Whole steps by count, so a long span cannot stall on a float that stops shrinking.
        const double step = Time::fixedDeltaTime();
        const double whole = std::floor(t / step);
        const double rest = t - whole * step;
        const long long steps =
            static_cast<long long>(std::min(whole, static_cast<double>(kMaxSimulateSteps)));
        for (long long i = 0; i < steps; ++i)
            Step(static_cast<float>(step));
        // With a step of 0.02, t = 0.055 gives two whole steps and a third of 0.015, while t =
        // 0.045 drops its last 0.005. This also catches a quotient that rounded just below a whole
        // number. Once the step cap has cut the span, no remainder is added.
        if (whole <= kMaxSimulateSteps && rest > step * 0.5) Step(static_cast<float>(rest));
    }
    if (tail > 0.0) Age(tail);
    // Checked again here because the tail may have retired the last particle after the final Step.
    if (_playing && !_emitting && _ages.empty()) _playing = false;
}

// Adds in double, so a long dt is not rounded before the comparison. A particle dies as soon as
// its age equals its lifetime.
void ParticleSystem::Age(double dt) {
    for (std::size_t i = 0; i < _ages.size();) {
        const double age = _ages[i] + dt;
        if (age >= _lifetimes[i]) {
            // The last particle moves into the gap and i stays put, so the moved one is aged and
            // tested next.
            _ages[i] = _ages.back();
            _lifetimes[i] = _lifetimes.back();
            _ages.pop_back();
            _lifetimes.pop_back();
        } else {
            _ages[i] = static_cast<float>(age);
            ++i;
        }
    }
}

// Works in any state, even stopped or with emission disabled, and leaves the fractional emission
// alone. Only the particle limit can reduce the count.
void ParticleSystem::Emit(int count) {
    if (count < 0)
        throw std::invalid_argument(
            fmt::format("ParticleSystem '{}': Emit: count must not be negative, got {}", name(), count));
    Spawn(count);
}

// Stops silently at the particle limit. One random number is drawn per particle actually made.
void ParticleSystem::Spawn(int count) {
    for (int i = 0; i < count && _ages.size() < static_cast<std::size_t>(_maxParticles); ++i) {
        // Sorted, so the two lifetime bounds may be set in either order.
        const float lo = std::min(startLifetimeMin, startLifetimeMax),
                    hi = std::max(startLifetimeMin, startLifetimeMax);
        _ages.push_back(0.0f);
        _lifetimes.push_back(lo + static_cast<float>(_rng.NextDouble()) * (hi - lo));
    }
}

// Ageing comes before spawning, so new particles start at age 0 and are not aged by the step that
// made them.
void ParticleSystem::Step(float dt) {
    // Written as a negation so that NaN is turned away together with zero and negative steps.
    if (!(dt > 0.0f)) return;
    // Age and retire (swap with the last: order does not matter).
    Age(dt);
    if (_playing && _emitting) {
        double span = dt;
        if (loop && duration > 0.0f) {
            // A loop emits all along; only the position in the cycle wraps.
            _time =
                static_cast<float>(std::fmod(static_cast<double>(_time) + dt, static_cast<double>(duration)));
        } else {
            // Emission covers only what is left of the duration. At time 4.9 of 5, a step of 0.25
            // emits for 0.1 seconds, which is one particle at a rate of 10.
            span = std::max(0.0, std::min(span, static_cast<double>(duration) - _time));
            _time += static_cast<float>(span);
            if (_time >= duration) {
                _emitting = false;
                _time = duration;
            }
        }
        if (emissionEnabled && emissionRate > 0.0f) {
            // Fractions carry over to the next step: a rate of 10 and a step of 0.25 give 2.5, so
            // two particles spawn and 0.5 is kept.
            const double debt = _emitDebt + span * emissionRate;
            // The small allowance keeps whole-number rates whole despite float steps.
            const double whole = std::floor(debt + 1e-4);
            _emitDebt = static_cast<float>(std::max(0.0, debt - whole));
            // Limited before the cast, since a huge rate could exceed the range of int. Particles
            // that find no room are lost, not owed.
            Spawn(static_cast<int>(std::min(whole, static_cast<double>(_maxParticles))));
        }
    }
    // A finished cycle keeps playing until its last particle dies.
    if (_playing && !_emitting && _ages.empty()) _playing = false;
}

// Starts this system only, so a child with playOnAwake off is not started by its parent.
void ParticleSystem::Awake() {
    if (playOnAwake) Play(false);
}

// Runs on while particles remain, even after a stop. A zero or negative simulationSpeed freezes
// the system, because Step ignores such a delta.
void ParticleSystem::Update() {
    if (!_playing && _ages.empty()) return;
    if (_paused) return;
    const float dt = (useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime()) * simulationSpeed;
    Step(dt);
}

namespace R = Reflect;

ENGINE_DECLARE(ParticleSystemStopBehavior) {
    R::Enum<ParticleSystemStopBehavior>("Engine.ParticleSystemStopBehavior")
        .Value("StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear)
        .Value("StopEmitting", ParticleSystemStopBehavior::StopEmitting);
}

// A member pointer carries no default arguments, so each shorter call is registered as its own
// lambda that lets C++ fill in the rest. A changed default in the header therefore reaches these
// overloads by itself.
ENGINE_DECLARE(ParticleSystem) {
    DeclareComponent<ParticleSystem>("Engine.ParticleSystem")
        .Base<Component>()
        .Field<&ParticleSystem::duration>("duration")
        .Authored()
        .Field<&ParticleSystem::loop>("loop")
        .Authored()
        .Field<&ParticleSystem::playOnAwake>("playOnAwake")
        .Authored()
        .Field<&ParticleSystem::startLifetimeMin>("startLifetimeMin")
        .Authored()
        .Field<&ParticleSystem::startLifetimeMax>("startLifetimeMax")
        .Authored()
        .Field<&ParticleSystem::emissionRate>("emissionRate")
        .Authored()
        .Field<&ParticleSystem::emissionEnabled>("emissionEnabled")
        .Authored()
        .Field<&ParticleSystem::simulationSpeed>("simulationSpeed")
        .Authored()
        .Field<&ParticleSystem::useUnscaledTime>("useUnscaledTime")
        .Authored()
        .Field<&ParticleSystem::useAutoRandomSeed>("useAutoRandomSeed")
        .Authored()
        .Field<&ParticleSystem::randomSeed>("randomSeed")
        .Authored()
        .Property<&ParticleSystem::maxParticles, &ParticleSystem::SetMaxParticles>("maxParticles")
        .Authored()
        .Property<&ParticleSystem::isPlaying>("isPlaying")
        .Property<&ParticleSystem::isPaused>("isPaused")
        .Property<&ParticleSystem::isEmitting>("isEmitting")
        .Property<&ParticleSystem::isStopped>("isStopped")
        .Property<&ParticleSystem::particleCount>("particleCount")
        .Property<&ParticleSystem::time>("time")
        .Method("Play", [](ParticleSystem& p) { p.Play(); })
        .Method<&ParticleSystem::Play>("Play", {"withChildren"})
        .Method("Pause", [](ParticleSystem& p) { p.Pause(); })
        .Method<&ParticleSystem::Pause>("Pause", {"withChildren"})
        .Method("Stop", [](ParticleSystem& p) { p.Stop(); })
        .Method("Stop", [](ParticleSystem& p, bool withChildren) { p.Stop(withChildren); })
        .Method<&ParticleSystem::Stop>("Stop", {"withChildren", "stopBehavior"})
        .Method("Clear", [](ParticleSystem& p) { p.Clear(); })
        .Method<&ParticleSystem::Clear>("Clear", {"withChildren"})
        .Method("Simulate", [](ParticleSystem& p, float t) { p.Simulate(t); })
        .Method("Simulate",
                [](ParticleSystem& p, float t, bool withChildren) { p.Simulate(t, withChildren); })
        .Method("Simulate", [](ParticleSystem& p, float t, bool withChildren,
                               bool restart) { p.Simulate(t, withChildren, restart); })
        .Method<&ParticleSystem::Simulate>("Simulate", {"t", "withChildren", "restart", "fixedTimeStep"})
        .Method<&ParticleSystem::IsAlive>("IsAlive", {"withChildren"})
        .Method<&ParticleSystem::Emit>("Emit", {"count"});
}

} // namespace Engine
