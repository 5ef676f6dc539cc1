/*
 * Two independent generators: Random keeps one shared xorshift128 state that its static draws
 * advance through NextUInt, and Rng keeps four words of its own. Both turn a seed into a full
 * state first, then reduce raw bits to floats, bounded integers or geometric samples. Draws depend
 * on call order, so adding or removing one shifts the results after it.
 */
#include "engine/core/Random.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace Engine {

namespace {

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Never yields an all-zero state: if s0 is 0, s1 becomes 1.
Random::State SeedState(int seed) {
    // Each word from the previous one with the Mersenne Twister initialisation multiplier.
    Random::State s{};
    s.s0 = static_cast<std::uint32_t>(seed);
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    return s;
}

// Maps 32 random bits onto [0, range) without the bias of a modulo.
std::uint32_t Bounded(std::uint32_t bits, std::uint64_t range) {
    // Keeps the high half of the product: range 6 with bits 0x80000000 gives 3, and the largest
    // bits give 5.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(bits) * range) >> 32);
}

// Advances x through the reference, so successive calls return different words.
std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must be 1 to 63, since shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

} // namespace

Random::State Random::s_state = SeedState(0x5EED);

void Random::InitState(int seed) {
    s_state = SeedState(seed);
}

void Random::SetState(State state) {
    if ((state.s0 | state.s1 | state.s2 | state.s3) == 0) state = SeedState(0);
    s_state = state;
}

// Mixes the oldest word into the newest and shifts the others down; the new word is both state and
// result.
std::uint32_t Random::NextUInt() {
    State& s = s_state;
    std::uint32_t t = s.s0 ^ (s.s0 << 11);
    s.s0 = s.s1;
    s.s1 = s.s2;
    s.s2 = s.s3;
    s.s3 = s.s3 ^ (s.s3 >> 19) ^ t ^ (t >> 8);
    return s.s3;
}

float Random::value() {
    // 23 bits over 2^23 - 1 so that both 0 and 1 are reachable.
    return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float Random::Range(float min, float max) {
    const float t = value();
    // With min above max this runs downwards: Range(5, 1) at t = 0.25 gives 4.
    const float r = min + (max - min) * t;
    // Rounding must not leave the closed interval.
    return std::clamp(r, std::min(min, max), std::max(min, max));
}

int Random::Range(int min, int max) {
    // An empty range returns without drawing, so the shared sequence does not advance.
    if (max <= min) return min;
    // Widened before subtracting, because INT_MAX - INT_MIN overflows an int.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) + Bounded(NextUInt(), range));
}

Vector2 Random::insideUnitCircle() {
    // Square root of the radius keeps the density uniform over the disc.
    const float angle = value() * TWO_PI;
    // A draw of 0.25 gives radius 0.5, the circle holding a quarter of the area.
    const float radius = std::sqrt(value());
    return {std::cos(angle) * radius, std::sin(angle) * radius};
}

Vector3 Random::onUnitSphere() {
    // Equal slices of z cover equal areas of a sphere, so a uniform z needs no correction.
    const float z = Range(-1.0f, 1.0f);
    const float angle = value() * TWO_PI;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(angle), r * std::sin(angle), z};
}

Vector3 Random::insideUnitSphere() {
    const Vector3 direction = onUnitSphere();
    // Volume grows with the cube of the radius: a draw of 0.125 gives 0.5.
    return direction * std::cbrt(value());
}

Quaternion Random::rotation() {
    // Shoemake's uniform unit quaternion.
    const float u1 = value();
    const float a = value() * TWO_PI;
    const float b = value() * TWO_PI;
    // The squares of r1 and r2 sum to 1: u1 = 0.36 gives 0.8 and 0.6.
    const float r1 = std::sqrt(std::max(0.0f, 1.0f - u1));
    const float r2 = std::sqrt(u1);
    Quaternion q(r1 * std::sin(a), r1 * std::cos(a), r2 * std::sin(b), r2 * std::cos(b));
    // Unit by construction; renormalise away the rounding.
    const float norm = std::sqrt(Quaternion::Dot(q, q));
    return {q.x / norm, q.y / norm, q.z / norm, q.w / norm};
}

Rng::Rng(int seed) {
    std::uint64_t x = static_cast<std::uint64_t>(static_cast<std::int64_t>(seed));
    for (std::uint64_t& word : _s)
        word = SplitMix64(x);
}

std::uint64_t Rng::NextUInt64() {
    // Taken from the state before the update; the steps below read words already changed, so their
    // order matters.
    const std::uint64_t result = Rotl(_s[1] * 5, 7) * 9;
    const std::uint64_t t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = Rotl(_s[3], 45);
    return result;
}

int Rng::Next() {
    constexpr std::uint64_t range = std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(Bounded(static_cast<std::uint32_t>(NextUInt64() >> 32), range));
}

int Rng::Next(int maxExclusive) {
    // Checked here so that the message names the caller's only argument.
    if (maxExclusive < 0)
        throw std::out_of_range(
            fmt::format("Rng::Next: maxExclusive must not be negative (got {})", maxExclusive));
    return Next(0, maxExclusive);
}

int Rng::Next(int min, int maxExclusive) {
    if (min > maxExclusive)
        throw std::out_of_range(
            fmt::format("Rng::Next: min ({}) must not exceed maxExclusive ({})", min, maxExclusive));
    if (min == maxExclusive) return min;
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(static_cast<std::int64_t>(min) +
                            Bounded(static_cast<std::uint32_t>(NextUInt64() >> 32), range));
}

double Rng::NextDouble() {
    // The top 53 bits fit a double exactly, and the largest result is 1 - 2^-53.
    return static_cast<double>(NextUInt64() >> 11) * 0x1.0p-53;
}

} // namespace Engine
