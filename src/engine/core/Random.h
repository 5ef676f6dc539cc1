#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <cstdint>

namespace Engine {

// The process-wide generator (xorshift128) scripts and gameplay draw from; main thread only.
// Starts from a fixed seed so headless runs repeat; InitState picks another sequence.
class Random {
public:
    struct State {
        std::uint32_t s0, s1, s2, s3;
    };

    static void InitState(int seed);
    static State state() { return s_state; }
    // An all-zero state would stay zero forever; it is replaced by the seed-0 state.
    static void SetState(State state);

    // In [0, 1], both ends included.
    static float value();
    // In [min, max], both ends included (either order).
    static float Range(float min, float max);
    // min <= r < max; min when max <= min.
    static int Range(int min, int max);
    static Vector2 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();
    // Uniformly distributed unit quaternion.
    static Quaternion rotation();

private:
    static std::uint32_t NextUInt();
    static State s_state;
};

// A generator for code that seeds its own (xoshiro256** seeded through splitmix64); deterministic per seed.
class Rng {
public:
    explicit Rng(int seed);

    // Uniform in [0, INT32_MAX).
    int Next();
    // In [0, maxExclusive); 0 when maxExclusive is 0. Throws std::out_of_range when it is negative.
    int Next(int maxExclusive);
    // In [min, maxExclusive); min when they are equal. Throws std::out_of_range when min > maxExclusive.
    int Next(int min, int maxExclusive);
    // In [0, 1).
    double NextDouble();

private:
    std::uint64_t NextUInt64();
    std::uint64_t _s[4];
};

} // namespace Engine
