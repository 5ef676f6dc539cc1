/*
 * Checks the curves that turn a crisp number into a degree, and the set that groups them under
 * term numbers. A curve sorts its points by X when they are given, so later evaluation can rely on
 * their order, and it offers a representative value for use as an output. The set has one slot per
 * listed number; filling a slot gives the curve its number, and evaluating the set writes the
 * degrees of the filled slots into a value set.
 */
#include "fuzzy/FuzzySet.h"
#include "fuzzy/FuzzyValueSet.h"
#include "fuzzy/MembershipFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Game;

namespace {

struct Sample {
    float x, degree;
};

// Compares exactly, so samples should be chosen where the curve's value has no rounding error.
void ExpectSamples(const IMemebershipFunction& function, const std::vector<Sample>& samples) {
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(function.fX(s.x), s.degree);
    }
}

TEST(MembershipFunctionTest, ShoulderRampsBetweenItsPoints) {
    struct Case {
        const char* name;
        ShoulderMembershipFunction function;
        std::vector<Sample> samples;
        float representative;
    };
    // The representative value is the middle of the flat part at degree 1: (0 + 10) / 2 = 5 for
    // the left shoulder and (90 + 100) / 2 = 95 for the right one. The outer numbers 0 and 100
    // serve this value and do not limit the curve, which still gives 1 at -5 and at 120.
    const Case cases[] = {
        {"left shoulder", {0, {10, 1}, {20, 0}, 100}, {{-5, 1}, {10, 1}, {15, 0.5f}, {20, 0}, {30, 0}}, 5},
        {"right shoulder", {0, {80, 0}, {90, 1}, 100}, {{0, 0}, {85, 0.5f}, {90, 1}, {120, 1}}, 95},
        {"points given right to left are sorted", {0, {20, 0}, {10, 1}, 100}, {{12.5f, 0.75f}}, 5},
        // A vertical edge: the tests on P0 and P1 come before the division.
        {"equal X", {0, {50, 1}, {50, 0}, 100}, {{49, 1}, {50, 1}, {51, 0}}, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamples(c.function, c.samples);
        EXPECT_EQ(c.function.RepresentativeValue(), c.representative);
        EXPECT_LE(c.function.P0().X, c.function.P1().X);
    }
}

TEST(MembershipFunctionTest, TriangleRisesToItsPeakAndFalls) {
    struct Case {
        const char* name;
        TriangularMemebershipFunction function;
        std::vector<Sample> samples;
        float representative;
    };
    // Where points share an X, an end point is tested before the peak: in the last row X 5 gives
    // 0.2 from P2 and not 1 from P1. In the row before it the fall starts at 0.5, so 7.5 gives
    // 0.25.
    const Case cases[] = {
        {"symmetric",
         {{0, 0}, {5, 1}, {10, 0}},
         {{-1, 0}, {0, 0}, {2.5f, 0.5f}, {5, 1}, {7.5f, 0.5f}, {12, 0}},
         5},
        {"peak below 1 is returned at the peak", {{0, 0}, {4, 0.8f}, {10, 0}}, {{4, 0.8f}}, 4},
        {"shuffled points", {{10, 0}, {0, 0}, {5, 1}}, {{2.5f, 0.5f}, {7.5f, 0.5f}}, 5},
        // Stable sort: of the two points at X 5 the first given stays P0, so P1 is (5, 0.5).
        {"equal X keep their order", {{10, 0}, {5, 1}, {5, 0.5f}}, {{5, 1}, {7.5f, 0.25f}, {10, 0}}, 5},
        {"equal X on the right", {{0, 0}, {5, 1}, {5, 0.2f}}, {{2.5f, 0.5f}, {5, 0.2f}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSamples(c.function, c.samples);
        EXPECT_EQ(c.function.RepresentativeValue(), c.representative);
    }
    TriangularMemebershipFunction moved({0, 0}, {5, 1}, {10, 0});
    // SetPoints sorts as the constructor does: the point given last, at X 20, ends up in the
    // middle and becomes the representative value.
    moved.SetPoints({30, 0}, {10, 0}, {20, 1});
    EXPECT_EQ(moved.P0().X, 10);
    EXPECT_EQ(moved.P2().X, 30);
    EXPECT_EQ(moved.RepresentativeValue(), 20);
}

// Degrees outside [0, 1] pass through fuzzification; only expressions clamp.
struct Doubling : IMemebershipFunction {
    float RepresentativeValue() const override { return 0; }
    float fX(float x) const override { return 2 * x; }
};

TEST(FuzzySetTest, SlotsFollowTheListedNumbers) {
    // The number 4 is listed twice to show which slot a lookup by number reaches.
    FuzzySet set({4, 7, 4});
    EXPECT_FALSE(set.IsValid());
    // A listed but unfilled number gives null, while an unlisted one throws, as checked further
    // down.
    EXPECT_EQ(set.Get(7), nullptr);
    set.Set(7, std::make_shared<Doubling>());
    set.Set(4, std::make_shared<TriangularMemebershipFunction>(Coords{0, 0}, Coords{1, 1}, Coords{2, 0}));
    set.Set(nullptr); // ignored
    // The first occurrence of 4 gets it; the second stays empty.
    EXPECT_NE(set._variables[0], nullptr);
    EXPECT_EQ(set._variables[2], nullptr);
    EXPECT_FALSE(set.IsValid());
    // With no slots there is none left unfilled.
    EXPECT_TRUE(FuzzySet().IsValid());
    EXPECT_EQ(set.Get(7)->LinguisticVariable(), 7);
    EXPECT_EQ(set.Expr(7)->ToString(), "7");

    FuzzyValueSet values;
    // The third slot is still empty and is skipped, so an invalid set can be evaluated. At 0.75
    // the doubling curve gives 1.5 and the triangle's rising side 0.75.
    set.Evaluate(0.75f, &values);
    EXPECT_EQ(values.Get(7).membershipDegree, 1.5f);
    EXPECT_EQ(values.Get(4).membershipDegree, 0.75f);
    set.Evaluate(0.5f, nullptr); // no outputs, nothing to do

    EXPECT_THROW(set.Set(5, std::make_shared<Doubling>()), std::out_of_range);
    EXPECT_THROW(set.Get(5), std::out_of_range);
    EXPECT_THROW(set.Expr(5), std::out_of_range);
    FuzzySet unset({1});
    // An expression needs a filled slot, so here the number is known but the call still fails.
    EXPECT_THROW(unset.Expr(1), std::invalid_argument);
    EXPECT_THROW(FuzzyVariable(1, nullptr), std::invalid_argument);
}

} // namespace
