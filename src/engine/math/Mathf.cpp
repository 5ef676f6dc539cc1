/*
 * Implements the scalar helpers that need more than a one-line formula: angle wrapping, damping,
 * rounding and powers of two. Repeat is the base of the angle functions and of PingPong, while the
 * float-to-int conversions share ToInt for their range check.
 */
#include "engine/math/Mathf.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {
// Saturates like the x86 conversion: anything that does not fit (or NaN) gives INT_MIN.
int ToInt(float f) {
    // The negated test also catches NaN, which fails both comparisons. The upper bound is strict
    // because 2^31 itself does not fit in an int.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(f);
}
} // namespace

float Mathf::LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.0f);
    // Turns over 180 become the shorter negative turn. From 350 to 10, delta is 20, so t = 1 gives
    // 370: the result is not wrapped.
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * Clamp01(t);
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    // Close enough to finish: return target itself, not an equivalent angle a full turn away.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

float Mathf::DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float Mathf::Repeat(float t, float length) {
    // floor rounds down, which makes negative t work: for -90 and 360 it gives -1, so r is 270.
    const float r = t - std::floor(t / length) * length;
    // Rounding can land exactly on length for tiny negative t.
    return r >= length ? 0.0f : Clamp(r, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
    const float r = Repeat(t, length * 2.0f);
    // Folds the second half back: length 3 and t = 4 give r = 4 and a result of 2.
    return length - std::fabs(r - length);
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // The lower limit keeps omega finite when smoothTime is zero or negative.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float k = omega * deltaTime;
    // Cheap and accurate approximation of exp(-k).
    const float decay = 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k);

    // Limiting the distance to the target is what limits the speed.
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    const float clampedTarget = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * decay;
    float output = clampedTarget + (change + temp) * decay;

    // Never overshoot the real target.
    if ((target - current > 0.0f) == (output > target)) {
        output = target;
        currentVelocity = 0.0f;
    }
    return output;
}

bool Mathf::Approximately(float a, float b) {
    // The Epsilon term keeps the tolerance above zero, so 0 equals 0 despite the strict
    // comparison.
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::Round(float f) {
    const float lower = std::floor(f);
    // Exact for every float: lower shares f's exponent range or f is already integral.
    const float fraction = f - lower;
    if (fraction < 0.5f) return lower;
    if (fraction > 0.5f) return lower + 1.0f;
    // A tie goes to the even neighbour, also below zero: -2.5 has lower -3, which is odd, so the
    // result is -2.
    return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

int Mathf::FloorToInt(float f) {
    return ToInt(std::floor(f));
}

int Mathf::CeilToInt(float f) {
    return ToInt(std::ceil(f));
}

int Mathf::RoundToInt(float f) {
    return ToInt(Round(f));
}

int Mathf::NextPowerOfTwo(int value) {
    if (value > (1 << 30))
        throw std::out_of_range("Mathf::NextPowerOfTwo: value " + std::to_string(value) +
                                " has no power of two in int range");
    int p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

int Mathf::ClosestPowerOfTwo(int value) {
    if (value <= 1) return 1;
    // 64 bits, because upper reaches 2^31 for values above 2^30.
    std::int64_t upper = 1;
    while (upper < value)
        upper <<= 1;
    const std::int64_t lower = upper == value ? upper : upper >> 1;
    // 6 is equally far from 4 and 8 and gives 8; 5 gives 4.
    const std::int64_t result = (upper - value) <= (value - lower) ? upper : lower;
    if (result > INT_MAX)
        throw std::out_of_range("Mathf::ClosestPowerOfTwo: value " + std::to_string(value) +
                                " rounds to a power of two beyond int range");
    return static_cast<int>(result);
}

} // namespace Engine
