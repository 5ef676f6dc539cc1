/*
 * Checks the scalar math helpers against tables of hand-computed values: rounding, angles,
 * interpolation and powers of two. Most checks are single calls, but the smoothing test feeds each
 * result and its velocity into the next call, as a frame loop would.
 */
#include "engine/math/Mathf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>

using Engine::Mathf;

TEST(MathfRounding, HalvesGoToEven) {
    struct Case {
        float value, round;
        int floorInt, ceilInt;
    };
    // 0.49999997 is the largest float below one half; adding 0.5 to it gives 1, so rounding by
    // floor(x + 0.5) would fail here. 8388609 is 2^23 + 1, where floats have no fraction left and
    // the same trick would give 8388610.
    const Case cases[] = {
        {0.5f, 0, 0, 1},
        {1.5f, 2, 1, 2},
        {2.5f, 2, 2, 3},
        {3.5f, 4, 3, 4},
        {-0.5f, 0, -1, 0},
        {-1.5f, -2, -2, -1},
        {-2.5f, -2, -3, -2},
        {2.4f, 2, 2, 3},
        {2.6f, 3, 2, 3},
        {-2.6f, -3, -3, -2},
        {0.49999997f, 0, 0, 1},
        {7, 7, 7, 7},
        {8388609.0f, 8388609, 8388609, 8388609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Mathf::Round(c.value), c.round);
        EXPECT_EQ(Mathf::RoundToInt(c.value), static_cast<int>(c.round));
        EXPECT_EQ(Mathf::FloorToInt(c.value), c.floorInt);
        EXPECT_EQ(Mathf::CeilToInt(c.value), c.ceilInt);
    }
    // Values an int cannot hold, NaN included, give INT_MIN; a bare cast would be undefined
    // behaviour.
    EXPECT_EQ(Mathf::RoundToInt(3e9f), INT_MIN);
    EXPECT_EQ(Mathf::FloorToInt(std::nanf("")), INT_MIN);
}

TEST(MathfAngles, DeltaRepeatPingPongAndAngleSteps) {
    struct Delta {
        float current, target, expected;
    };
    // The result lies in (-180, 180], so a half turn comes out as +180. 350 to 10 is +20 across
    // the wrap, and full turns drop out: 1080 to 90 is 90.
    const Delta deltas[] = {
        {10, 30, 20},   {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {0, 540, 180},
        {0, -190, 170}, {720, 0, 0},   {1080, 90, 90}, {-45, 45, 90},
    };
    for (const Delta& d : deltas) {
        SCOPED_TRACE(testing::Message() << d.current << " -> " << d.target);
        EXPECT_NEAR(Mathf::DeltaAngle(d.current, d.target), d.expected, 1e-4f);
    }

    struct Wrap {
        float t, length, repeat, pingPong;
    };
    // Repeat is a sawtooth that stays non-negative: -1 over 3 gives 2. PingPong runs up and back
    // down with a period of twice the length: 370 over 360 is 10 past the top, so 350.
    const Wrap wraps[] = {
        {-1, 3, 2, 1},          {-3, 3, 0, 3},         {7.5f, 2.5f, 0, 2.5f}, {-0.5f, 360, 359.5f, 0.5f},
        {370, 360, 10, 350},    {0.5f, 1, 0.5f, 0.5f}, {1.5f, 1, 0.5f, 0.5f}, {2.25f, 1, 0.25f, 0.25f},
        {-0.5f, 1, 0.5f, 0.5f},
    };
    for (const Wrap& w : wraps) {
        SCOPED_TRACE(testing::Message() << w.t << " over " << w.length);
        EXPECT_NEAR(Mathf::Repeat(w.t, w.length), w.repeat, 1e-4f);
        EXPECT_NEAR(Mathf::PingPong(w.t, w.length), w.pingPong, 1e-4f);
    }
    // A tiny negative must not wrap to the length itself.
    EXPECT_LT(Mathf::Repeat(-1e-7f, 360), 360.0f);
    EXPECT_GE(Mathf::Repeat(-1e-7f, 360), 0.0f);

    // The result is not wrapped: 350 plus half of the +20 delta is 360, not 0. The factor is
    // clamped, so 2 acts like 1 and gives 370.
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360, 1e-4f);
    EXPECT_NEAR(Mathf::LerpAngle(350, 10, 2), 370, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 5), 355, 1e-4f);
    // A step longer than the gap returns the target as given, 10 and not 370.
    EXPECT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10);
}

TEST(MathfInterpolation, ClampedLerpsStepsAndSmoothing) {
    struct Case {
        float t, lerp, unclamped, smooth;
    };
    // Smoothing at 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625, and 2 + 2 * 0.15625 = 2.3125.
    const Case cases[] = {{-1, 2, 0, 2}, {0.25f, 2.5f, 2.5f, 2.3125f}, {2, 4, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, c.t), c.lerp);
        EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, c.t), c.unclamped);
        EXPECT_FLOAT_EQ(Mathf::SmoothStep(2, 4, c.t), c.smooth);
    }
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3.5f), 0.75f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 9), 1);
    // Equal ends leave no range to divide by, and the result is 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 9), 0);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_EQ(Mathf::MoveTowards(5, -5, 2), 3);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 20), 10);

    // Critically damped: approaches monotonically, never passes the target, obeys the speed cap.
    float value = 0;
    // SmoothDamp updates this by reference; it has to survive from one call to the next.
    float velocity = 0;
    for (int frame = 0; frame < 50; ++frame) {
        const float before = value;
        value = Mathf::SmoothDamp(value, 10, velocity, 0.3f, 5, 0.02f);
        ASSERT_GE(value, before) << "frame " << frame;
        ASSERT_LE(value, 10.0f) << "frame " << frame;
        // The cap of 5 per second allows 0.1 per frame, so these 50 frames cover at most half the
        // way.
        ASSERT_LE(value - before, 5 * 0.02f + 1e-5f) << "frame " << frame;
    }
    for (int frame = 0; frame < 500; ++frame)
        value = Mathf::SmoothDamp(value, 10, velocity, 0.3f, 5, 0.02f);
    EXPECT_NEAR(value, 10, 1e-3f);
    // Arriving fast would carry past the target: it stops there instead.
    float fast = 500;
    EXPECT_EQ(Mathf::SmoothDamp(0, 10, fast, 0.3f, Mathf::Infinity, 0.1f), 10);
    EXPECT_EQ(fast, 0);
    float still = 1;
    // With no time elapsed the value stays put despite the velocity.
    EXPECT_EQ(Mathf::SmoothDamp(3, 10, still, 0.3f, 5, 0), 3);
}

TEST(MathfMisc, SignsLimitsComparisonsAndPowersOfTwo) {
    EXPECT_EQ(Mathf::Sign(0), 1);
    EXPECT_EQ(Mathf::Sign(3), 1);
    EXPECT_EQ(Mathf::Sign(-0.001f), -1);
    EXPECT_EQ(Mathf::Clamp(15, 0, 10), 10);
    EXPECT_EQ(Mathf::Clamp(-2.5f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1);
    EXPECT_EQ(Mathf::Min({3.0f, -1.0f, 2.0f}), -1);
    EXPECT_EQ(Mathf::Max({3, 9, 2}), 9);
    // An empty list has no largest element and gives 0.
    EXPECT_EQ(Mathf::Max(std::initializer_list<float>{}), 0);
    EXPECT_EQ(Mathf::Abs(-4), 4);

    EXPECT_GT(Mathf::Epsilon, 0.0f);
    // Epsilon is the smallest positive float, so halving it underflows to 0.
    EXPECT_EQ(Mathf::Epsilon / 2, 0.0f);
    EXPECT_TRUE(std::isinf(Mathf::Infinity) && Mathf::NegativeInfinity < 0);
    EXPECT_FLOAT_EQ(180 * Mathf::Deg2Rad, Mathf::PI);
    EXPECT_FLOAT_EQ(Mathf::Log(8, 2), 3);
    EXPECT_FLOAT_EQ(Mathf::Atan2(1, -1) * Mathf::Rad2Deg, 135);

    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon));
    // The tolerance shrinks with the values: 1e-7 is ignored next to 1, while 1e-30 still counts
    // as different from 0.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));

    struct Pow2 {
        int value;
        bool isPower;
        int next, closest;
    };
    // Ties go up: 6 is 2 away from both 4 and 8 and gives 8. Zero and negative input give 1.
    const Pow2 cases[] = {
        {0, false, 1, 1},     {1, true, 1, 1},
        {3, false, 4, 4},     {5, false, 8, 4},
        {6, false, 8, 8},     {64, true, 64, 64},
        {65, false, 128, 64}, {1000, false, 1024, 1024},
        {-4, false, 1, 1},    {1 << 30, true, 1 << 30, 1 << 30},
    };
    for (const Pow2& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.value), c.isPower);
        EXPECT_EQ(Mathf::NextPowerOfTwo(c.value), c.next);
        EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.value), c.closest);
    }
    // The next power would be 2^31, which does not fit in an int. Rounding to the closest one
    // still works just above 2^30, but INT_MAX is nearest to 2^31 and throws.
    EXPECT_THROW(Mathf::NextPowerOfTwo((1 << 30) + 1), std::out_of_range);
    EXPECT_EQ(Mathf::ClosestPowerOfTwo((1 << 30) + 5), 1 << 30);
    EXPECT_THROW(Mathf::ClosestPowerOfTwo(INT_MAX), std::out_of_range);
}
