/*
 * Checks a keyframe curve that blends keys with cubic Hermite segments and holds the end values
 * outside its range. The first tests compare evaluation with formulas worked out by hand. The
 * later ones cover editing, where keys stay sorted by time and no two share one. A key in braces
 * reads time, value, incoming slope, outgoing slope.
 */
#include "engine/anim/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Engine {
namespace {

// With both slopes 0 the cubic reduces to 1 - 3u^2 + 2u^3, where u is the time divided by the
// segment length. The shape must not depend on the length: for v = 2.5 and u = 0.5 the time is
// 1.25 and the value 0.5.
TEST(AnimationCurveTest, FlatTangentsGiveTheSmoothstepBetweenTwoKeys) {
    for (const float v : {1.0f, 2.5f, 0.2f}) {
        const AnimationCurve curve{{0.0f, 1.0f}, {v, 0.0f}};
        for (const float u : {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.75f, 0.9f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "v=" << v << " u=" << u);
            const float expected = 1.0f - 3.0f * u * u + 2.0f * u * u * u;
            EXPECT_NEAR(curve.Evaluate(u * v), expected, 1e-5f);
        }
        // Ends held.
        EXPECT_FLOAT_EQ(curve.Evaluate(-1.0f), 1.0f);
        EXPECT_FLOAT_EQ(curve.Evaluate(v * 3.0f), 0.0f);
    }
}

TEST(AnimationCurveTest, TangentsAreScaledByTheSegmentLength) {
    // Only the left key's slope counts: value = h10(u) * dt * out0.
    const AnimationCurve curve{{0.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 0.0f}};
    // At the midpoint h10 is 0.125 - 0.5 + 0.5 = 0.125, times the length 2 and the slope 1 gives
    // 0.25.
    EXPECT_NEAR(curve.Evaluate(1.0f), 0.125f * 2.0f, 1e-6f);
    // Slope of the value right after the first key matches the tangent.
    EXPECT_NEAR(curve.Evaluate(0.001f) / 0.001f, 1.0f, 1e-2f);
    const AnimationCurve incoming{{0.0f, 0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 3.0f, 0.0f}};
    // h11(0.5) * dt * in1 = -0.125 * 2 * 3
    EXPECT_NEAR(incoming.Evaluate(1.0f), -0.75f, 1e-6f);
}

TEST(AnimationCurveTest, FactoryCurves) {
    const AnimationCurve linear = AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 10.0f);
    EXPECT_NEAR(linear.Evaluate(1.0f), 5.0f, 1e-5f);
    EXPECT_NEAR(linear.Evaluate(0.5f), 2.5f, 1e-5f);
    EXPECT_NEAR(linear.Evaluate(1.9f), 9.5f, 1e-4f);

    const AnimationCurve constant = AnimationCurve::Constant(1.0f, 3.0f, 4.0f);
    for (const float t : {0.0f, 1.0f, 2.2f, 3.0f, 9.0f})
        EXPECT_FLOAT_EQ(constant.Evaluate(t), 4.0f);

    // The curve rises by 2, so a straight line would cover 0.2 in a tenth of the time. The limits
    // below allow half of that; the smoothstep gives about 0.056.
    const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 2.0f, 1.0f, 4.0f);
    EXPECT_NEAR(ease.Evaluate(0.5f), 3.0f, 1e-5f);
    // Slow start and stop: the first and last tenths move less than a straight line would.
    EXPECT_LT(ease.Evaluate(0.1f) - 2.0f, 0.2f * 0.5f);
    EXPECT_LT(4.0f - ease.Evaluate(0.9f), 0.2f * 0.5f);

    // Equal start and end times cannot make two keys, so a single one remains.
    EXPECT_EQ(AnimationCurve::Linear(1.0f, 5.0f, 1.0f, 9.0f).length(), 1);
}

TEST(AnimationCurveTest, EmptySingleKeyAndStepCurves) {
    EXPECT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    const AnimationCurve single{{2.0f, 7.0f}};
    for (const float t : {-5.0f, 2.0f, 10.0f})
        EXPECT_FLOAT_EQ(single.Evaluate(t), 7.0f);

    const float inf = std::numeric_limits<float>::infinity();
    // An infinite slope turns the segment into a step that holds the left value until the next
    // key's time is reached.
    const AnimationCurve step{{0.0f, 1.0f, 0.0f, inf}, {1.0f, 5.0f, inf, 0.0f}, {2.0f, 9.0f}};
    EXPECT_FLOAT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 5.0f);
    // The middle key's infinite slope belongs to the segment before it and must not spoil this
    // one, as infinity times zero would give NaN.
    EXPECT_FALSE(std::isnan(step.Evaluate(1.5f)));
}

// AddKey returns the index where the key ended up, or -1 when the time is taken, in which case the
// old key stays as it was.
TEST(AnimationCurveTest, KeysStaySortedAndTimesUnique) {
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(1.0f, 10.0f), 0);
    EXPECT_EQ(curve.AddKey(3.0f, 30.0f), 1);
    EXPECT_EQ(curve.AddKey(2.0f, 20.0f), 1);
    EXPECT_EQ(curve.AddKey(0.0f, 0.0f), 0);
    EXPECT_EQ(curve.AddKey(Keyframe{2.0f, 99.0f}), -1);
    ASSERT_EQ(curve.length(), 4);
    for (int i = 0; i < curve.length(); ++i) {
        EXPECT_FLOAT_EQ(curve[i].time, static_cast<float>(i));
        EXPECT_FLOAT_EQ(curve[i].value, i * 10.0f);
    }

    // Moving to a free time reorders; moving onto another key's time keeps the old time.
    EXPECT_EQ(curve.MoveKey(0, Keyframe{5.0f, -1.0f}), 3);
    EXPECT_FLOAT_EQ(curve[3].value, -1.0f);
    // Time 2 belongs to another key, so only the value changes and the key keeps time 5 and its
    // index.
    EXPECT_EQ(curve.MoveKey(3, Keyframe{2.0f, -2.0f}), 3);
    EXPECT_FLOAT_EQ(curve[3].time, 5.0f);
    EXPECT_FLOAT_EQ(curve[3].value, -2.0f);
    EXPECT_FLOAT_EQ(curve[1].value, 20.0f);

    curve.RemoveKey(0);
    ASSERT_EQ(curve.length(), 3);
    EXPECT_FLOAT_EQ(curve.keys().front().time, 2.0f);

    EXPECT_THROW(curve.RemoveKey(3), std::out_of_range);
    EXPECT_THROW(curve.MoveKey(-1, Keyframe{}), std::out_of_range);
    EXPECT_THROW((void)curve[3], std::out_of_range);
    // NaN compares false with every time and so has no place in a sorted list.
    EXPECT_THROW(curve.AddKey(std::nanf(""), 1.0f), std::invalid_argument);
}

TEST(AnimationCurveTest, ConstructionSortsAndRejectsSharedTimes) {
    const AnimationCurve curve{{2.0f, 2.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(curve[i].time, static_cast<float>(i));
    // Construction throws on a shared time, where AddKey only returns -1.
    EXPECT_THROW((AnimationCurve{{1.0f, 0.0f}, {1.0f, 2.0f}}), std::invalid_argument);
}

} // namespace
} // namespace Engine
