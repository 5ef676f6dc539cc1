/*
 * Checks two generators: Random, whose one state is shared by all callers, and Rng, where each
 * object has its own. Both must repeat a sequence for the same seed and stay within the promised
 * bounds, including extreme and empty ranges. The statistical checks begin from a fixed seed, so
 * they draw the same numbers in each run and cannot fail by chance now and then.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace Engine {
namespace {

constexpr int DRAWS = 20000;

// Reseeds the shared generator and leaves it advanced by count draws.
std::vector<float> Values(int seed, int count) {
    Random::InitState(seed);
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Random::value());
    return values;
}

TEST(RandomTest, ASeedGivesItsOwnRepeatableSequence) {
    EXPECT_EQ(Values(42, 50), Values(42, 50));
    EXPECT_NE(Values(42, 50), Values(43, 50));

    Random::InitState(7);
    Random::value();
    // Saved after one draw, so restoring it must resume in the middle of the sequence, not at the
    // seed. The integer draw has to repeat as well.
    const Random::State saved = Random::state();
    const float a = Random::value();
    const int b = Random::Range(0, 1000);
    Random::SetState(saved);
    EXPECT_EQ(Random::value(), a);
    EXPECT_EQ(Random::Range(0, 1000), b);
}

// Generators built on shifts and xor stay at zero forever from such a state. More than five
// different values in ten draws shows that this one gets away from it.
TEST(RandomTest, AnAllZeroStateDoesNotGetStuck) {
    Random::SetState({0, 0, 0, 0});
    std::set<float> seen;
    for (int i = 0; i < 10; ++i)
        seen.insert(Random::value());
    EXPECT_GT(seen.size(), 5u);
}

TEST(RandomTest, ValueCoversTheUnitIntervalEvenly) {
    Random::InitState(1);
    double sum = 0.0;
    int buckets[10] = {};
    for (int i = 0; i < DRAWS; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        // A value of exactly 1 is allowed and would give index 10, one past the end, so it goes
        // into the last bucket.
        ++buckets[std::min(9, static_cast<int>(v * 10.0f))];
    }
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.01);
    // Each bucket should hold about 2000 of the 20000 draws, give or take 400.
    for (int count : buckets)
        EXPECT_NEAR(count, DRAWS / 10, DRAWS / 50);
}

TEST(RandomTest, FloatRangeStaysInsideTheClosedInterval) {
    Random::InitState(2);
    // Includes bounds in reverse order and an interval of a single point.
    const struct {
        float min, max;
    } cases[] = {{-3.0f, 5.0f}, {0.1f, 0.3f}, {5.0f, -3.0f}, {2.0f, 2.0f}, {-1e6f, 1e6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        const float lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        // Each starts at the opposite end, so the first draw replaces it.
        float seenLo = hi, seenHi = lo;
        for (int i = 0; i < DRAWS; ++i) {
            const float r = Random::Range(c.min, c.max);
            ASSERT_GE(r, lo);
            ASSERT_LE(r, hi);
            seenLo = std::min(seenLo, r);
            seenHi = std::max(seenHi, r);
        }
        // The draws spread over the whole interval.
        EXPECT_LE(seenLo, lo + (hi - lo) * 0.01f);
        // For -3 to 5, a width of 8, some draw must reach 4.92 or more and another -2.92 or less.
        // For 2 to 2 both limits are 2.
        EXPECT_GE(seenHi, hi - (hi - lo) * 0.01f);
    }
}

TEST(RandomTest, IntRangeExcludesMaxAndReachesEveryValue) {
    Random::InitState(3);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = Random::Range(-2, 3);
        ASSERT_GE(r, -2);
        ASSERT_LT(r, 3);
        seen.insert(r);
    }
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));

    for (int i = 0; i < 1000; ++i) {
        // The width of this range, 4294967295 for a 32-bit int, does not fit an int, so computing
        // it in int would overflow.
        const int r = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(r, INT_MAX);
    }
    EXPECT_EQ(Random::Range(5, 5), 5);
    // A maximum at or below the minimum returns the minimum. Rng differs: it throws when the
    // bounds are reversed.
    EXPECT_EQ(Random::Range(5, -10), 5);
}

TEST(RandomTest, VectorHelpersStayOnOrInsideTheUnitShapes) {
    Random::InitState(4);
    Vector3 sphereSum, onSum;
    int innerCircle = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const Vector2 c = Random::insideUnitCircle();
        ASSERT_LE(c.magnitude(), 1.0f + 1e-6f);
        // Half the radius covers 0.5 * 0.5 = 0.25 of the area. Choosing the radius evenly instead
        // would put half of the points here.
        if (c.magnitude() < 0.5f) ++innerCircle;
        const Vector3 in = Random::insideUnitSphere();
        ASSERT_LE(in.magnitude(), 1.0f + 1e-6f);
        sphereSum += in;
        const Vector3 on = Random::onUnitSphere();
        ASSERT_NEAR(on.magnitude(), 1.0f, 1e-5f);
        onSum += on;
        const Quaternion q = Random::rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    // Uniform over the disc: a quarter of the area lies within half the radius.
    EXPECT_NEAR(static_cast<double>(innerCircle) / DRAWS, 0.25, 0.02);
    // Points spread evenly in all directions cancel out, so their mean must lie close to the
    // centre.
    EXPECT_LT((sphereSum / DRAWS).magnitude(), 0.03f);
    EXPECT_LT((onSum / DRAWS).magnitude(), 0.03f);
}

TEST(RngTest, ASeedGivesItsOwnRepeatableSequence) {
    Rng a(99), b(99), c(100);
    std::vector<int> fromA, fromB, fromC;
    for (int i = 0; i < 50; ++i) {
        fromA.push_back(a.Next());
        fromB.push_back(b.Next());
        fromC.push_back(c.Next());
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);

    // Independent of the shared generator.
    Rng d(99);
    // Seeding and drawing from Random between creating d and using it must not change what d
    // returns.
    Random::InitState(1);
    Random::value();
    EXPECT_EQ(d.Next(), fromA[0]);
}

// Upper bounds are excluded throughout, so -5 to -1 can give only four values, and NextDouble
// never reaches 1.
TEST(RngTest, DrawsStayInTheirRanges) {
    Rng rng(5);
    std::set<int> small;
    double sum = 0.0;
    for (int i = 0; i < DRAWS; ++i) {
        const int n = rng.Next();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, INT_MAX);
        const int m = rng.Next(7);
        ASSERT_GE(m, 0);
        ASSERT_LT(m, 7);
        const int r = rng.Next(-5, -1);
        ASSERT_GE(r, -5);
        ASSERT_LT(r, -1);
        small.insert(r);
        const int wide = rng.Next(INT_MIN, INT_MAX);
        ASSERT_LT(wide, INT_MAX);
        const double d = rng.NextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        sum += d;
    }
    EXPECT_EQ(small, (std::set<int>{-5, -4, -3, -2}));
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.01);
    // An empty range is allowed and gives its lower bound; only a negative or reversed one throws.
    EXPECT_EQ(rng.Next(0), 0);
    EXPECT_EQ(rng.Next(3, 3), 3);
}

TEST(RngTest, BadBoundsThrow) {
    Rng rng(1);
    EXPECT_THROW(rng.Next(-1), std::out_of_range);
    EXPECT_THROW(rng.Next(4, 3), std::out_of_range);
}

} // namespace
} // namespace Engine
