/*
 * Pins down the static helpers of GameUtil: text formatting, vector and quaternion maths,
 * conversion of loosely typed values to numbers, random strings and ranges, reachability, logging
 * and count limits. Many of the tests push a table of rows through one helper, with SCOPED_TRACE
 * identifying the row that failed. The conversion and limit tests also fix the error side,
 * checking the exception type or the message text. The reachability test changes application-wide
 * state and puts it back at the end.
 */
#include "util/GameUtil.h"

#include "engine/app/Application.h"
#include "engine/core/LogCapture.h"
#include "engine/core/Random.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using Game::ConvertValue;
using Game::GameUtil;
using ::testing::HasSubstr;

// Only the last underscore splits, so room_12_345 gives 345 and not 12_345. Without an underscore
// the whole text comes back; with a trailing one the result is empty.
TEST(GameUtilText, UidIsTheTextAfterTheLastUnderscore) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"room_12_345", "345"}, {"abc", "abc"}, {"abc_", ""}, {"_x", "x"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GameUtil::Uid(c.in), c.out);
    }
}

// The space goes before each byte rather than between bytes, so a non-empty result starts with one
// and an empty array gives an empty string. Digits are lowercase and padded to two.
TEST(GameUtilText, ByteArrayToHexPrefixesEveryByteWithASpace) {
    EXPECT_EQ(GameUtil::byteArrayToHex({10, 255}), " 0a ff");
    EXPECT_EQ(GameUtil::byteArrayToHex({0x00, 0x7f, 0xa5}), " 00 7f a5");
    EXPECT_EQ(GameUtil::byteArrayToHex({}), "");
}

// The helper puts digits - 1 zeros in front whatever the number looks like: 2 digits with 10 gives
// 010, and 3 with -7 gives 00-7. A digit count of 1 or less adds nothing.
TEST(GameUtilText, FillZeroToNumStrIgnoresTheNumbersLength) {
    const struct {
        int digits, number;
        const char* out;
    } cases[] = {{3, 7, "007"}, {0, 7, "7"},    {1, 7, "7"},    {-4, 7, "7"},
                 {2, 5, "05"},  {2, 10, "010"}, {3, -7, "00-7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.digits << ", " << c.number);
        EXPECT_EQ(GameUtil::FillZeroToNumStr(c.digits, c.number), c.out);
    }
}

TEST(GameUtilValues, SizesAndNullChecks) {
    EXPECT_EQ(GameUtil::GetBitArrayLength(nullptr), 0);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    // The length is in bytes, not bits: three bytes give 3, and a null array gives 0.
    EXPECT_EQ(GameUtil::GetBitArrayLength(&bytes), 3);
    EXPECT_EQ(GameUtil::GetIntPtrSize(), static_cast<int>(sizeof(void*)));

    EXPECT_TRUE(GameUtil::IsNull(nullptr));
    auto* object = new Engine::Object("probe");
    // Taken while the object is alive, so the same Ref can be checked before and after the
    // destroy; afterwards it must count as null just like nullptr.
    Engine::Ref<Engine::Object> ref(object);
    EXPECT_FALSE(GameUtil::IsNull(ref));
    Engine::Object::DestroyImmediate(object);
    EXPECT_TRUE(GameUtil::IsNull(ref));
}

// The sign is that of the cross product a x b along n. X to Z gives (0, -1, 0), which opposes the
// up normal, hence -90, and flipping the normal flips the sign. Vector lengths do not matter, as
// the row with 2 and -5 shows.
TEST(GameUtilGeometry, AngleSignedFollowsTheNormal) {
    const struct {
        Engine::Vector3 a, b, n;
        float degrees;
    } cases[] = {
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, -90.0f},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 90.0f},
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0f},
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, 180.0f},
        {{2, 0, 0}, {0, 0, -5}, {0, 1, 0}, 90.0f},
        {{1, -0.0f, 0}, {-1, 0, 0}, {0, 1, 0}, 180.0f}, // negative zeros must not give -180
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.ToString() + " " + c.b.ToString() + " " + c.n.ToString());
        EXPECT_NEAR(GameUtil::AngleSigned(c.a, c.b, c.n), c.degrees, 1e-4f);
    }
}

TEST(GameUtilGeometry, ClampRotationAroundXAxisLimitsThePitch) {
    EXPECT_EQ(GameUtil::ClampRotationAroundXAxis(Engine::Quaternion::identity, -30, 30).x, 0.0f);
    EXPECT_EQ(GameUtil::ClampRotationAroundXAxis(Engine::Quaternion::identity, -30, 30).w, 1.0f);

    const float pi = 3.14159265f;
    const struct {
        // pitch and expected are in degrees. scale multiplies the whole quaternion, which leaves
        // the rotation it stands for unchanged, so it must not affect the result.
        float pitch, scale, expected;
    } cases[] = {{60, 1, 30}, {-60, 1, -30}, {20, 1, 20}, {60, 2, 30}, {-20, 0.5f, -20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " scaled " << c.scale);
        // A quaternion holds half the rotation angle, so degrees become radians with pi / 360
        // instead of pi / 180.
        const float half = c.pitch * pi / 360.0f;
        const Engine::Quaternion q(std::sin(half) * c.scale, 0.0f, 0.0f, std::cos(half) * c.scale);
        const Engine::Quaternion r = GameUtil::ClampRotationAroundXAxis(q, -30, 30);
        // The result is scaled to w = 1 rather than to unit length, so x is the tangent of half
        // the pitch. For 60 degrees scaled by 2, x / w is 1 / 1.732 = tan 30, and the clamp to 30
        // degrees leaves tan 15, about 0.268.
        EXPECT_NEAR(r.x, std::tan(c.expected * pi / 360.0f), 1e-5f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
        EXPECT_EQ(r.w, 1.0f);
    }
    // y and z are divided by w too.
    const Engine::Quaternion r = GameUtil::ClampRotationAroundXAxis({0.0f, 0.5f, 0.25f, 0.5f}, -30, 30);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
    EXPECT_FLOAT_EQ(r.z, 0.5f);
}

// True means the points are farther apart than the limit. The 3-4-5 triangle makes the distance
// exactly 5, so the first check hits the equal case, which is false.
TEST(GameUtilGeometry, V3DistanceCompareIsStrict) {
    const Engine::Vector3 a{0, 0, 0}, b{3, 4, 0};
    EXPECT_FALSE(GameUtil::V3DistanceCompare(a, b, 5.0f));
    EXPECT_TRUE(GameUtil::V3DistanceCompare(a, b, 4.9f));
    EXPECT_FALSE(GameUtil::V3DistanceCompare(a, b, 5.1f));
}

// Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. An empty value counts as 0 and
// booleans as 0 or 1, while text may have surrounding spaces and one sign.
TEST(GameUtilConvert, IntAndLongRoundTiesToEvenAndParseIntegerText) {
    const struct {
        ConvertValue in;
        std::int64_t out;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.49, 1},
        {1.51, 2},
        {std::int64_t{-7}, -7},
        {true, 1},
        {false, 0},
        {std::monostate{}, 0},
        {std::string("42"), 42},
        {std::string(" -7 "), -7},
        {std::string("+5"), 5},
        {2147483646.5, 2147483646},
        {std::int64_t{2147483647}, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // Both widths share the table, so its results stay within 32 bits; the checks after the
        // loop cover what only Long can hold.
        EXPECT_EQ(GameUtil::Int(c.in), c.out);
        EXPECT_EQ(GameUtil::Long(c.in), c.out);
    }
    // Text has to be parsed as an integer: a double cannot hold this value and would round it up
    // to 2^63, one past the maximum.
    EXPECT_EQ(GameUtil::Long(std::string("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(GameUtil::Long(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(GameUtil::Long(4294967296.5), 4294967296);
}

TEST(GameUtilConvert, UnconvertibleValuesThrowSayingWhy) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        ConvertValue in;
        // True where the input is a number the target type cannot hold, which includes infinity;
        // false where it is no integer at all, which includes NaN.
        bool outOfRange; // else invalid_argument
        const char* message;
    };
    // The row 2147483647.5 shows that the range applies after rounding: the tie goes to the even
    // 2147483648, one above the 32-bit maximum.
    const Case intCases[] = {
        {"int64 above", std::int64_t{2147483648}, true, "2147483648"},
        {"rounds above", 2147483647.5, true, "32-bit"},
        {"below", -2147483649.0, true, "32-bit"},
        {"long text", std::string("99999999999"), true, "99999999999"},
        {"decimal text", std::string("1.5"), false, "'1.5'"},
        {"trailing junk", std::string("12abc"), false, "'12abc'"},
        {"empty text", std::string(""), false, "not an integer"},
        {"double sign", std::string("+-3"), false, "'+-3'"},
        {"NaN", nan, false, "NaN"},
        {"infinity", inf, true, "range"},
    };
    for (const auto& c : intCases) {
        SCOPED_TRACE(c.what);
        try {
            GameUtil::Int(c.in);
            // Reached only if Int returned. The two exception types handled below are siblings, so
            // neither handler can take the other's error, and outOfRange tells which one was due.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.outOfRange) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("GameUtil.Int"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.outOfRange) << e.what();
            EXPECT_THAT(e.what(), HasSubstr("GameUtil.Int"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // 9.3e18 is above 2^63, about 9.22e18, so it does not fit even in 64 bits.
    EXPECT_THROW(GameUtil::Long(9.3e18), std::out_of_range);
    EXPECT_THROW(GameUtil::Long(std::string("9223372036854775808")), std::out_of_range);
    EXPECT_THROW(GameUtil::Long(std::string("0x10")), std::invalid_argument);
    EXPECT_THROW(GameUtil::Long(nan), std::invalid_argument);
}

// 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 hundredths go to 12 and 37.5 to
// 38. Unlike the integer conversions, text may hold a decimal point or an exponent.
TEST(GameUtilConvert, FloatRoundsToHundredthsTiesToEven) {
    const struct {
        ConvertValue in;
        float out;
    } cases[] = {
        {0.125, 0.12f},
        {0.375, 0.38f},
        {-0.125, -0.12f},
        {2.5, 2.5f},
        {1.2345, 1.23f},
        {std::string("0.375"), 0.38f},
        {std::string(" 1.234 "), 1.23f},
        {std::string("-2"), -2.0f},
        {std::string("1e2"), 100.0f},
        {std::string("1e-400"), 0.0f}, // too small to tell from zero
        {std::int64_t{3}, 3.0f},
        {true, 1.0f},
        {std::monostate{}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(GameUtil::Float(c.in), c.out);
    }
    EXPECT_THROW(GameUtil::Float(std::string("abc")), std::invalid_argument);
    EXPECT_THROW(GameUtil::Float(std::string("")), std::invalid_argument);
    EXPECT_THROW(GameUtil::Float(std::string("nan")), std::invalid_argument);
    EXPECT_THROW(GameUtil::Float(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    // Fits a double but exceeds the largest float, about 3.4e38, so the range that counts is that
    // of the result type.
    EXPECT_THROW(GameUtil::Float(1e39), std::out_of_range);
    EXPECT_THROW(GameUtil::Float(std::string("1e400")), std::out_of_range);
    EXPECT_THROW(GameUtil::Float(-std::numeric_limits<double>::infinity()), std::out_of_range);
}

// The seed is the low 32 bits of ticks | ticks / 2, read as signed. For 0x180000003 the low bits
// are 0x80000003 and the half is 0xC0000001; together they give 0xC0000003, which is -1073741821.
TEST(GameUtilRandom, RandomStringSeedOrsTheTicksWithTheirHalf) {
    const struct {
        std::int64_t ticks;
        std::int32_t seed;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {0x180000003, -1073741821}, {638000000000000000, -134512640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(GameUtil::RandomStringSeed(c.ticks), c.seed);
    }
}

TEST(GameUtilRandom, RandomStringMapsOddDrawsToLettersAndEvenDrawsToDigits) {
    // Equal seeds give equal sequences, so b can replay the draws that a spends on the text, one
    // for each character.
    Engine::Rng a(7), b(7);
    const std::string text = GameUtil::RandomStringFrom(a, 400);
    ASSERT_EQ(text.size(), 400u);
    for (char ch : text) {
        const int r = b.Next();
        // An odd draw of 27 gives 27 % 26 = 1, the letter B; an even draw of 14 gives the digit 4.
        // Since 26 and 10 are both even, the remainder keeps the parity of the draw.
        EXPECT_EQ(ch, r % 2 ? 'A' + r % 26 : '0' + r % 10);
    }

    // Parity carries over: only every other letter and even digits can appear.
    const std::set<char> allowed{'B', 'D', 'F', 'H', 'J', 'L', 'N', 'P', 'R',
                                 'T', 'V', 'X', 'Z', '0', '2', '4', '6', '8'};
    // RandomString takes no generator from the caller, so its text cannot be replayed here; only
    // length and alphabet are checked.
    for (int count : {0, 1, 64}) {
        SCOPED_TRACE(count);
        const std::string s = GameUtil::RandomString(count);
        ASSERT_EQ(static_cast<int>(s.size()), count);
        for (char ch : s)
            EXPECT_TRUE(allowed.count(ch)) << ch;
    }
    // Makes sure the 400 characters went through both branches, or the comparison above would have
    // proved only one of them.
    bool letter = false, digit = false;
    for (char ch : text)
        (std::isdigit(static_cast<unsigned char>(ch)) ? digit : letter) = true;
    EXPECT_TRUE(letter && digit);
    EXPECT_THROW(GameUtil::RandomString(-1), std::invalid_argument);
}

// The integer range excludes its upper bound while the float range may return it. Equal integer
// bounds are allowed and give that value.
TEST(GameUtilRandom, RangesComeFromTheEngineGenerator) {
    for (int i = 0; i < 200; ++i) {
        const int r = GameUtil::RandomInt(3, 7);
        EXPECT_GE(r, 3);
        EXPECT_LT(r, 7);
        const float f = GameUtil::RandomFloat(1.0f, 2.0f);
        EXPECT_GE(f, 1.0f);
        EXPECT_LE(f, 2.0f);
    }
    EXPECT_EQ(GameUtil::RandomInt(5, 5), 5);
}

TEST(GameUtilSystem, ReachabilityFlags) {
    // The setting is shared by the whole process, so it is saved here and restored after the loop.
    // The checks in between are EXPECTs, which do not leave the test early and skip the restore.
    const Engine::NetworkReachability saved = Engine::Application::internetReachability();
    const struct {
        Engine::NetworkReachability r;
        bool available, wifi;
    } cases[] = {{Engine::NetworkReachability::NotReachable, false, false},
                 {Engine::NetworkReachability::ReachableViaCarrierDataNetwork, true, false},
                 {Engine::NetworkReachability::ReachableViaLocalAreaNetwork, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Engine::Application::ReachabilityName(c.r));
        Engine::Application::SetInternetReachability(c.r);
        EXPECT_EQ(GameUtil::NetAvailable(), c.available);
        EXPECT_EQ(GameUtil::IsWifi(), c.wifi);
    }
    Engine::Application::SetInternetReachability(saved);
}

TEST(GameUtilSystem, LogWritesAtEachLevel) {
    // Has to exist before the log calls, since it is what the checks search, by text and by level.
    Engine::LogCapture capture;
    GameUtil::Log("info line");
    GameUtil::LogWarning("warning line");
    GameUtil::LogError("error line");
    EXPECT_TRUE(capture.Contains("info line", Engine::LogLevel::Info));
    EXPECT_TRUE(capture.Contains("warning line", Engine::LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("error line", Engine::LogLevel::Error));
}

namespace {

// A script's count allocates: past the documented bound it is an error naming the count, not an attempt
// at gigabytes; and the host's message names the operation once (the binding adds no second prefix).
TEST(GameUtilBounds, CountsPastTheirBoundAreErrorsNamingThem) {
    Engine::Rng rng(1);
    const struct {
        const char* name;
        // Wraps each call without arguments, so helpers with different signatures fit one table.
        // The row that uses rng holds it by reference, so rng is declared before the table.
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"CreateRaycastHitArr", [] { GameUtil::CreateRaycastHitArr(2147483647); },
         "GameUtil.CreateRaycastHitArr: count 2147483647 is above the limit of 65536"},
        {"RandomString", [] { GameUtil::RandomString(GameUtil::MAX_TEXT_LENGTH + 1); },
         "GameUtil.RandomString: count 1048577 is above the limit of 1048576 characters"},
        {"RandomStringFrom", [&rng] { GameUtil::RandomStringFrom(rng, 2147483647); },
         "GameUtil.RandomStringFrom: count 2147483647 is above the limit of 1048576 characters"},
        {"FillZeroToNumStr", [] { GameUtil::FillZeroToNumStr(2147483647, 1); },
         "GameUtil.FillZeroToNumStr: digitCount 2147483647 is above the limit of 1048576"},
        {"RandomString negative", [] { GameUtil::RandomString(-1); },
         "GameUtil.RandomString: count -1 is negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The limits themselves are still accepted: 1048576 characters succeed here, while 1048577 is
    // an error in the table.
    EXPECT_EQ(GameUtil::CreateRaycastHitArr(GameUtil::MAX_RAYCAST_HITS).size(), 65536u);
    EXPECT_EQ(GameUtil::RandomString(GameUtil::MAX_TEXT_LENGTH).size(), 1048576u);
}

} // namespace
