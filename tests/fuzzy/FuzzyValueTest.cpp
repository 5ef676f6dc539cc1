/*
 * Checks the pair of variable number and degree, and the set that stores such pairs. A value
 * defines its text, equality and hash, and these must agree with one another so that it can serve
 * as a key in a hashed container. The set keeps one degree per number in order of first insertion,
 * answers 0 for numbers it lacks, and can be cleared and filled again.
 */
#include "fuzzy/FuzzyValue.h"
#include "fuzzy/FuzzyValueSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_set>

using namespace Game;

namespace {

TEST(FuzzyValueTest, TextHasAtMostSevenSignificantDigits) {
    struct Case {
        FuzzyValue value;
        const char* text;
    };
    // Seven digits are the limit: 1234567 fits and is printed plainly, while 12345678 is rounded
    // to 1.234568 with an exponent. On the small side 0.0001234 stays plain and 0.00001 switches
    // to an exponent.
    const Case cases[] = {
        {{2, 0.75f}, "2@0.75"},
        {{1, 1.0f}, "1@1"},
        {{3, 1.0f / 3.0f}, "3@0.3333333"},
        {{-4, 0.1f}, "-4@0.1"},
        {{5, 0.00001f}, "5@1E-05"},
        {{6, 0.0001234f}, "6@0.0001234"},
        {{7, 12345678.0f}, "7@1.234568E+07"},
        {{8, 1234567.0f}, "8@1234567"},
        {{9, std::numeric_limits<float>::quiet_NaN()}, "9@NaN"},
        {{0, -std::numeric_limits<float>::infinity()}, "0@-Infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

TEST(FuzzyValueTest, EqualityAndHash) {
    EXPECT_EQ(FuzzyValue(2, 0.75f), FuzzyValue(2, 0.75f));
    EXPECT_NE(FuzzyValue(2, 0.75f), FuzzyValue(3, 0.75f));
    EXPECT_NE(FuzzyValue(2, 0.75f), FuzzyValue(2, 0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, as in ordinary float comparison, even when the variable numbers
    // match.
    EXPECT_FALSE(FuzzyValue(1, nan).Equals(FuzzyValue(1, nan)));

    struct Case {
        const char* name;
        FuzzyValue value;
        std::int32_t hash;
    };
    // The hash is 17 times the number plus the bit pattern of the degree, in wrapping 32-bit
    // arithmetic. For the largest number, 2147483647 * 17 leaves 2147483631 after the wrap.
    // Negative zero has a different bit pattern from zero and needs special treatment, because the
    // two compare equal.
    const Case cases[] = {
        {"bit pattern of 0.75", {2, 0.75f}, 34 + 0x3F400000},
        {"zero", {1, 0.0f}, 17},
        {"negative zero hashes as zero", {1, -0.0f}, 17},
        {"negative degree", {0, -1.0f}, static_cast<std::int32_t>(0xBF800000u)},
        {"wraps", {std::numeric_limits<std::int32_t>::max(), 0.0f}, 2147483631},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.GetHashCode(), c.hash);
    }
    EXPECT_EQ(FuzzyValue(1, 0.0f), FuzzyValue(1, -0.0f));
    // Equal values must have equal hashes, or the set would keep both zeros. They collapse into
    // one entry, which with 0.5 makes two.
    const std::unordered_set<FuzzyValue> set{FuzzyValue(1, 0.0f), FuzzyValue(1, -0.0f), FuzzyValue(1, 0.5f)};
    EXPECT_EQ(set.size(), 2u);

    FuzzyValue value(4, 0.2f);
    value.SetConfidence(0.9f);
    EXPECT_EQ(value.membershipDegree, 0.9f);
    EXPECT_EQ(value.Confidence(), 0.9f);
}

TEST(FuzzyValueSetTest, SetReplacesGetDefaultsToZeroAndTextIsIndentedJson) {
    FuzzyValueSet set(4);
    EXPECT_EQ(set.ToString(), "{}");
    set.Set(FuzzyValue(12, 0.25f));
    set.Set(FuzzyValue(3, 0.5f));
    set.Set(FuzzyValue(12, 0.75f));
    EXPECT_EQ(set.Get(12), FuzzyValue(12, 0.75f));
    EXPECT_EQ(set.Get(99), FuzzyValue(99, 0.0f));
    EXPECT_EQ(set.container.Count(), 2);
    // Setting 12 again replaced its degree and kept its place, so 12 still comes before 3. The
    // order is that of insertion and not of the numbers.
    EXPECT_EQ(set.ToString(), "{\n  \"12\": 0.75,\n  \"3\": 0.5\n}");
    set.Set(FuzzyValue(-1, 0.1f));
    // JSON has no NaN, so the set prints null where a single value prints the word NaN.
    set.Set(FuzzyValue(5, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(set.container.ToString(),
              "{\n  \"12\": 0.75,\n  \"3\": 0.5,\n  \"-1\": 0.1,\n  \"5\": null\n}");
    set.Clear();
    EXPECT_EQ(set.Get(12).membershipDegree, 0.0f);
    EXPECT_EQ(set.ToString(), "{}");
    EXPECT_THROW(FuzzyValueSet(-1), std::invalid_argument);
}

// Small numbers go through a direct index, others (negative, large) through a scan; both must agree.
TEST(FuzzyValueSetTest, AnyVariableNumberIsKept) {
    // The mix covers both lookup paths, including zero and the smallest integer, which has no
    // positive counterpart.
    const std::int32_t numbers[] = {3, -5, 1023, 1024, 5000, std::numeric_limits<std::int32_t>::min(), 0};
    FuzzyValueSet set;
    // The second round repeats the work on a cleared set, so an index entry that survived Clear
    // would show up as a nonzero degree or a wrong count.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "fresh" : "after Clear");
        float degree = 0.125f;
        // Degrees rise in steps of 1/8, which float holds exactly: 3 gets 0.125, -5 gets 0.25, and
        // so on up to 0.875 for 0.
        for (const std::int32_t number : numbers) {
            EXPECT_EQ(set.Get(number).membershipDegree, 0.0f) << number;
            set.Set(FuzzyValue(number, degree));
            degree += 0.125f;
        }
        // Overwriting these two must not add entries, so the count stays at seven and 3 remains
        // first.
        set.Set(FuzzyValue(1024, 0.01f));
        set.Set(FuzzyValue(3, 0.02f));
        EXPECT_EQ(set.container.Count(), 7);
        EXPECT_EQ(set.Get(3).membershipDegree, 0.02f);
        EXPECT_EQ(set.Get(-5).membershipDegree, 0.25f);
        EXPECT_EQ(set.Get(1023).membershipDegree, 0.375f);
        EXPECT_EQ(set.Get(1024).membershipDegree, 0.01f);
        EXPECT_EQ(set.Get(std::numeric_limits<std::int32_t>::min()).membershipDegree, 0.75f);
        EXPECT_EQ(set.Get(0).membershipDegree, 0.875f);
        EXPECT_EQ(set.Get(4).membershipDegree, 0.0f);
        EXPECT_EQ(set.container.Entries().front().first, 3);
        for (const std::int32_t number : numbers)
            EXPECT_TRUE(set.container.Contains(number)) << number;
        // Reading the degree of 4 above returned 0 without creating an entry for it.
        EXPECT_FALSE(set.container.Contains(4));
        EXPECT_FALSE(set.container.Contains(4096));
        // The copy owns its entries, so clearing the original leaves it intact.
        const FuzzyValueSet copy = set;
        set.Clear();
        EXPECT_EQ(copy.Get(5000).membershipDegree, 0.625f);
        EXPECT_FALSE(set.container.Contains(3));
        EXPECT_EQ(set.Get(1023).membershipDegree, 0.0f);
    }
}

} // namespace
