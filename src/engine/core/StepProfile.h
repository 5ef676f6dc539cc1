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
    std::int64_t scriptNs = 0;  // inside the script VM, less the host functions it calls
    std::int64_t queryNs = 0;   // inside the physics engine's ray and sweep queries
    std::int64_t queries = 0;
    std::int64_t fixedSteps = 0;
    std::atomic<bool> inFixed{false};
    bool inScript = false; // which side of the VM boundary the clock is charging
    std::int64_t mark = 0;

    // Charges the time since the last crossing of the VM boundary to its side, then crosses.
    void Cross(bool toScript) {
        const std::int64_t now = Now();
        if (inScript) scriptNs += now - mark;
        mark = now;
        inScript = toScript;
    }

    static inline StepProfile* current = nullptr;

    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Scope of a call from the host into the script VM (`toScript`) or of a host function the VM calls; in
// a fixed step with a profile installed, the time inside goes to the scripts' or the host's share.
class VMBoundary {
public:
    // Inline down to the pointer test: every host function a script calls crosses here.
    explicit VMBoundary(bool toScript) : _profile(StepProfile::current) {
        if (_profile) [[unlikely]]
            Enter(toScript);
    }
    ~VMBoundary() {
        if (_profile) [[unlikely]]
            Leave();
    }
    VMBoundary(const VMBoundary&) = delete;
    VMBoundary& operator=(const VMBoundary&) = delete;

private:
    [[gnu::noinline]] void Enter(bool toScript) {
        if (!_profile->inFixed.load(std::memory_order_relaxed) || _profile->inScript == toScript) {
            _profile = nullptr;
            return;
        }
        _profile->Cross(toScript);
    }
    [[gnu::noinline]] void Leave() { _profile->Cross(!_profile->inScript); }

    StepProfile* _profile;
};

// Scope of one physics scene query made during a fixed step: its time is the physics engine's, though
// the host or a script asked for it.
class QueryClock {
public:
    QueryClock() : _profile(StepProfile::current) {
        if (!_profile) return;
        if (!_profile->inFixed.load(std::memory_order_relaxed)) {
            _profile = nullptr;
            return;
        }
        _start = StepProfile::Now();
    }
    ~QueryClock() {
        if (!_profile) return;
        _profile->queryNs += StepProfile::Now() - _start;
        ++_profile->queries;
    }
    QueryClock(const QueryClock&) = delete;
    QueryClock& operator=(const QueryClock&) = delete;

private:
    StepProfile* _profile;
    std::int64_t _start = 0;
};

} // namespace Engine
