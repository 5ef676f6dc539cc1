#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Engine {

// Where a fixed step's time goes, for a benchmark that installs one. With none installed (the default)
// each timed phase costs one pointer test.
struct StepProfile {
    std::int64_t fixedNs = 0;   // the whole fixed step: phase, services, coroutines
    std::int64_t physicsNs = 0; // the physics engine's own simulation step
    std::int64_t scriptNs = 0;  // script calls made from C++ during a fixed step, outermost only
    std::int64_t fixedSteps = 0;
    std::atomic<bool> inFixed{false};
    int scriptDepth = 0;

    static inline StepProfile* current = nullptr;

    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Times the outermost script call inside a fixed step into the installed profile.
class ScriptCallTimer {
public:
    ScriptCallTimer() : _profile(StepProfile::current) {
        if (!_profile) return;
        if (!_profile->inFixed.load(std::memory_order_relaxed)) {
            _profile = nullptr;
            return;
        }
        if (_profile->scriptDepth++ == 0) _start = StepProfile::Now();
    }
    ~ScriptCallTimer() {
        if (_profile && --_profile->scriptDepth == 0) _profile->scriptNs += StepProfile::Now() - _start;
    }
    ScriptCallTimer(const ScriptCallTimer&) = delete;
    ScriptCallTimer& operator=(const ScriptCallTimer&) = delete;

private:
    StepProfile* _profile;
    std::int64_t _start = 0;
};

} // namespace Engine
