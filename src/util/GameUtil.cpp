/*
 * Turns loosely typed values into checked numbers, converts between dates and Unix time, and
 * offers small helpers for random text, formatting, geometry and system queries. Conversions run
 * through one visitor per result kind, which hands text to the parsers and fractions to the
 * rounding step; bad input throws with the name of the public method in the message. Clock reads
 * go through a shared frozen time that replaces the system clock while it is not zero. Apart from
 * that value and the cached local epoch, the helpers keep no state here.
 */
#include "util/GameUtil.h"

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/math/Mathf.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Game {

namespace {

// The result is a view into the argument, so it must not outlive that text. Text of nothing but
// white space gives an empty view, which the parsers then reject.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view SPACE = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// from_chars takes no leading '+'; allow one, but not before another sign.
std::string_view StripPlus(std::string_view text) {
    // "+5" becomes "5". A lone "+" and "+-5" stay whole, so from_chars refuses them instead of
    // reading the second as -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

// The op argument is the public method's name and serves the error messages alone.
template <class I> I ParseInteger(const std::string& text, const char* op) {
    const std::string_view t = StripPlus(Trim(text));
    I value{};
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Range is tested before leftover characters, so "99999999999x" read as 32 bits is reported as
    // out of range, not as malformed.
    if (ec == std::errc::result_out_of_range)
        throw std::out_of_range(fmt::format("GameUtil.{}: text '{}' is outside the {}-bit integer range", op,
                                            text, sizeof(I) * 8));
    // from_chars stops at the first character it can't use and still succeeds, so comparing the
    // end pointer is what rejects "12abc" and "12.5".
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::invalid_argument(fmt::format("GameUtil.{}: text '{}' is not an integer", op, text));
    return value;
}

// Also accepts the spellings "inf" and "nan", as from_chars does; Float turns both away
// afterwards.
double ParseDecimal(const std::string& text, const char* op) {
    const std::string_view t = StripPlus(Trim(text));
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    // from_chars reports too small and too large with the same code and leaves value untouched, so
    // strtod is asked which it was: "1e-400" gives a result near zero, "1e400" gives infinity and
    // throws.
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero; too large is an error.
        const double nearest = std::strtod(std::string(t).c_str(), nullptr);
        if (std::fabs(nearest) < 1.0) return nearest;
        throw std::out_of_range(fmt::format("GameUtil.{}: text '{}' is outside the number range", op, text));
    }
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::invalid_argument(fmt::format("GameUtil.{}: text '{}' is not a number", op, text));
    return value;
}

// Nearest integer, ties to even, checked against the range of I.
template <class I> I RoundToInteger(double value, const char* op) {
    // NaN fails every comparison, so without this test it would be reported as a range error
    // below.
    if (std::isnan(value)) throw std::invalid_argument(fmt::format("GameUtil.{}: NaN is not a number", op));
    const double rounded = std::nearbyint(value);
    // -2^(n-1) and 2^(n-1) are exact doubles; the upper end is exclusive.
    constexpr double LOW = static_cast<double>(std::numeric_limits<I>::min());
    // Negating LOW avoids converting the maximum, because 2^63-1 has no exact double and would
    // round up to 2^63.
    constexpr double HIGH = -LOW;
    // The test is on the rounded value: for 32 bits, 2147483647.4 rounds down and passes, while
    // 2147483647.5 rounds to 2147483648 and throws.
    if (!(rounded >= LOW && rounded < HIGH))
        throw std::out_of_range(
            fmt::format("GameUtil.{}: {} is outside the {}-bit integer range", op, value, sizeof(I) * 8));
    return static_cast<I>(rounded);
}

// An empty value counts as 0 and a bool as 0 or 1. Numbers with a fraction are rounded but text
// must be a whole number: 12.5 gives 12, while "12.5" throws.
template <class I> I ToInteger(const ConvertValue& o, const char* op) {
    struct Visitor {
        const char* op;
        I operator()(std::monostate) const { return 0; }
        I operator()(bool b) const { return b ? 1 : 0; }
        I operator()(std::int64_t v) const {
            if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max())
                throw std::out_of_range(
                    fmt::format("GameUtil.{}: {} is outside the {}-bit integer range", op, v, sizeof(I) * 8));
            return static_cast<I>(v);
        }
        I operator()(double v) const { return RoundToInteger<I>(v, op); }
        I operator()(const std::string& s) const { return ParseInteger<I>(s, op); }
    };
    return std::visit(Visitor{op}, o);
}

// Called before any memory is reserved, so a negative count never reaches the cast to an unsigned
// size.
void CheckCount(const char* operation, std::int32_t count) {
    if (count < 0)
        throw std::invalid_argument(fmt::format("GameUtil.{}: count {} is negative", operation, count));
    if (count > GameUtil::MAX_TEXT_LENGTH)
        throw std::length_error(fmt::format("GameUtil.{}: count {} is above the limit of {} characters",
                                            operation, count, GameUtil::MAX_TEXT_LENGTH));
}

} // namespace

// ---- Clocks and dates

Engine::DateTime GameUtil::ComputeLocalUnixEpoch() {
    return UnixEpoch.ToLocalTime();
}

// Computed at the first call and kept for the life of the process; TimeStampToDateTime computes
// the epoch anew instead.
const Engine::DateTime& GameUtil::LocalUnixEpoch() {
    static const Engine::DateTime epoch = ComputeLocalUnixEpoch();
    return epoch;
}

namespace {
// Zero stands for the running clock, so FreezeTime(0) releases it. Atomic, because readers and the
// writer may be on different threads.
std::atomic<std::int64_t> s_frozenTime{0};
}

void GameUtil::FreezeTime(std::int64_t milliseconds) {
    s_frozenTime.store(milliseconds);
}

std::int64_t GameUtil::GetTime() {
    // The value is loaded once, so the test and the result can't differ if another thread changes
    // it in between.
    if (const std::int64_t frozen = s_frozenTime.load(); frozen != 0) return frozen;
    return GetMillisecondsFromUTCDateTime(Engine::DateTime::UtcNow());
}

std::int64_t GameUtil::GetUTCMilliseconds() {
    return GetTime();
}

std::int32_t GameUtil::GetUTCSeconds() {
    if (const std::int64_t frozen = s_frozenTime.load(); frozen != 0)
        return static_cast<std::int32_t>(frozen / 1000);
    return static_cast<std::int32_t>(GetSecondsFromUTCDateTime(Engine::DateTime::UtcNow()));
}

std::int64_t GameUtil::GetSecondsFromUTCDateTime(const Engine::DateTime& utcDateTime) {
    // Integer division drops the fraction towards zero: 1.9 s after the epoch gives 1, and 1.9 s
    // before it gives -1.
    return (utcDateTime - UnixEpoch).Ticks() / Engine::DateTime::TICKS_PER_SECOND;
}

std::int64_t GameUtil::GetMillisecondsFromUTCDateTime(const Engine::DateTime& utcDateTime) {
    return (utcDateTime - UnixEpoch).Ticks() / Engine::DateTime::TICKS_PER_MILLISECOND;
}

// Both operands are local times, so the zone's offset cancels out. Where the local epoch falls at
// 08:00, 09:00 on that day gives 3600.
std::int64_t GameUtil::GetSecondsFromLocalDateTime(const Engine::DateTime& localDateTime) {
    return (localDateTime - LocalUnixEpoch()).Ticks() / Engine::DateTime::TICKS_PER_SECOND;
}

std::int64_t GameUtil::DateTimeToTimeStamp(const Engine::DateTime& localDateTime) {
    return GetSecondsFromLocalDateTime(localDateTime);
}

std::int64_t GameUtil::GetMillisecondsFromLocalDateTime(const Engine::DateTime& localDateTime) {
    return (localDateTime - LocalUnixEpoch()).Ticks() / Engine::DateTime::TICKS_PER_MILLISECOND;
}

namespace {
Engine::DateTime AddWholeSeconds(const Engine::DateTime& base, std::int64_t seconds, const char* op) {
    // Seconds within this limit can be multiplied into ticks without overflowing 64 bits, so the
    // check has to come before the multiplication.
    constexpr std::int64_t LIMIT = Engine::DateTime::MAX_TICKS / Engine::DateTime::TICKS_PER_SECOND;
    if (seconds > LIMIT || seconds < -LIMIT)
        throw std::out_of_range(fmt::format("GameUtil.{}: {} seconds leave the calendar range", op, seconds));
    return base.AddTicks(seconds * Engine::DateTime::TICKS_PER_SECOND);
}
} // namespace

Engine::DateTime GameUtil::SecondsToUTCDateTime(std::int64_t seconds) {
    return AddWholeSeconds(UnixEpoch, seconds, "SecondsToUTCDateTime");
}

Engine::DateTime GameUtil::TimeStampToDateTime(std::int64_t timeStampSec) {
    return AddWholeSeconds(ComputeLocalUnixEpoch(), timeStampSec, "TimeStampToDateTime");
}

// ---- Random values

std::int32_t GameUtil::RandomInt(std::int32_t min, std::int32_t max) {
    return Engine::Random::Range(min, max);
}

float GameUtil::RandomFloat(float min, float max) {
    return Engine::Random::Range(min, max);
}

std::int32_t GameUtil::RandomStringSeed(std::int64_t ticks) {
    // Unsigned, so the shift brings in zeros even for negative ticks and the narrowing keeps the
    // low 32 bits. For example, 4 gives 4 | 2 = 6.
    const auto t = static_cast<std::uint64_t>(ticks);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t | (t >> 1)));
}

// The text depends on nothing but the generator's state and the count, so equal states give equal
// text.
std::string GameUtil::RandomStringFrom(Engine::Rng& rng, std::int32_t count) {
    CheckCount("RandomStringFrom", count);
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const int r = rng.Next();
        // One draw settles both the kind and the character: an odd 27 gives 27 % 26 = 1, "B", and
        // an even 14 gives 14 % 10 = 4, "4".
        text.push_back(r % 2 != 0 ? static_cast<char>('A' + r % 26) : static_cast<char>('0' + r % 10));
    }
    return text;
}

std::string GameUtil::RandomString(std::int32_t count) {
    // Checked here as well as in RandomStringFrom, so that the error names the method the caller
    // used.
    CheckCount("RandomString", count);
    Engine::Rng rng(RandomStringSeed(Engine::DateTime::Now().Ticks()));
    return RandomStringFrom(rng, count);
}

// ---- Conversions

std::int32_t GameUtil::Int(const ConvertValue& o) {
    return ToInteger<std::int32_t>(o, "Int");
}

std::int64_t GameUtil::Long(const ConvertValue& o) {
    return ToInteger<std::int64_t>(o, "Long");
}

// Every kind of input is brought to a double first, so the NaN and range checks and the rounding
// to two decimals are written once.
float GameUtil::Float(const ConvertValue& o) {
    struct Visitor {
        double operator()(std::monostate) const { return 0.0; }
        double operator()(bool b) const { return b ? 1.0 : 0.0; }
        double operator()(std::int64_t v) const { return static_cast<double>(v); }
        double operator()(double v) const { return v; }
        double operator()(const std::string& s) const { return ParseDecimal(s, "Float"); }
    };
    const double value = std::visit(Visitor{}, o);
    if (std::isnan(value)) throw std::invalid_argument("GameUtil.Float: NaN is not a number");
    // Infinity fails this test too, whether it came in as a number or as text.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        throw std::out_of_range(fmt::format("GameUtil.Float: {} is outside the float range", value));
    // To a float first, then to hundredths; past 1e16 there are no hundredths left to round.
    const double single = static_cast<double>(static_cast<float>(value));
    // Ties go to the even hundredth: 0.125 becomes 12.5, then 12, and returns 0.12, while 0.375
    // returns 0.38.
    const double rounded = std::fabs(single) < 1e16 ? std::nearbyint(single * 100.0) / 100.0 : single;
    return static_cast<float>(rounded);
}

// ---- Small values

std::int32_t GameUtil::GetBitArrayLength(const std::vector<std::uint8_t>* arr) {
    // Counts the elements of the vector, one per byte; a null pointer counts as empty.
    return arr ? static_cast<std::int32_t>(arr->size()) : 0;
}

std::int32_t GameUtil::GetIntPtrSize() {
    return static_cast<std::int32_t>(sizeof(void*));
}

bool GameUtil::IsNull(const Engine::Ref<Engine::Object>& obj) {
    return obj == nullptr;
}

std::string GameUtil::Uid(std::string_view uid) {
    // Searches from the end, so "a_b_17" gives "17". Without an underscore the whole text comes
    // back, and with one at the very end the result is empty.
    const std::size_t cut = uid.rfind('_');
    return std::string(cut == std::string_view::npos ? uid : uid.substr(cut + 1));
}

std::string GameUtil::FillZeroToNumStr(std::int32_t digitCount, std::int32_t number) {
    if (digitCount > MAX_TEXT_LENGTH)
        throw std::length_error(
            fmt::format("GameUtil.FillZeroToNumStr: digitCount {} is above the limit of {}", digitCount,
                        MAX_TEXT_LENGTH));
    std::string text;
    // The number of zeros follows from digitCount alone: 3 and 5 give "005". A digitCount of 1 or
    // less adds none.
    if (digitCount > 0) text.assign(static_cast<std::size_t>(digitCount - 1), '0');
    text += std::to_string(number);
    return text;
}

std::string GameUtil::byteArrayToHex(const std::vector<std::uint8_t>& ba) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    // Each byte takes three characters, a space and two digits, so the result starts with a space:
    // the bytes 10 and 255 give " 0a ff".
    text.reserve(ba.size() * 3);
    for (std::uint8_t b : ba) {
        text.push_back(' ');
        text.push_back(DIGITS[b >> 4]);
        text.push_back(DIGITS[b & 0xF]);
    }
    return text;
}

// ---- Geometry

bool GameUtil::V3DistanceCompare(const Engine::Vector3& firstPosition, const Engine::Vector3& secondPosition,
                                 float distance) {
    // Comparing squares saves the root. The result is true when the points are farther apart than
    // distance, and false at exactly that distance.
    return (firstPosition - secondPosition).sqrMagnitude() > distance * distance;
}

float GameUtil::AngleSigned(const Engine::Vector3& v1, const Engine::Vector3& v2,
                            const Engine::Vector3& normal) {
    const Engine::Vector3 c = Engine::Vector3::Cross(v1, v2);
    // The lengths of v1 and v2 scale both arguments of atan2 alike and cancel, but that of normal
    // does not, so normal should be a unit vector. Turning from X to Y about Z gives atan2(1, 0),
    // which is +90 degrees.
    const float angle = std::atan2(Engine::Vector3::Dot(normal, c), Engine::Vector3::Dot(v1, v2)) * 57.29578f;
    // Opposite vectors with negative zeros would give -180; the range is (-180, 180].
    return angle <= -180.0f ? 180.0f : angle;
}

Engine::Quaternion GameUtil::ClampRotationAroundXAxis(Engine::Quaternion q, float MinimumX, float MaximumX) {
    // Dividing by w leaves the rotation the same and makes x the tangent of half the angle about
    // X. It needs a w other than zero.
    q.x /= q.w;
    q.y /= q.w;
    q.z /= q.w;
    q.w = 1.0f;
    // The factor is 360/pi: it turns the half angle in radians into the full angle in degrees. For
    // 90 degrees about X, x is 1 and angleX is 90; with a maximum of 60 it becomes 60.
    const float angleX = Engine::Mathf::Clamp(114.59156f * std::atan(q.x), MinimumX, MaximumX);
    // The factor pi/360 leads back to the half angle, so 60 degrees stores tan(30) = 0.577. The
    // result keeps w at 1 and is therefore not of unit length.
    q.x = std::tan(0.008726646f * angleX);
    return q;
}

// ---- System

bool GameUtil::NetAvailable() {
    // Mobile data counts as available here, while IsWifi is true for a local area network alone.
    return Engine::Application::internetReachability() != Engine::NetworkReachability::NotReachable;
}

bool GameUtil::IsWifi() {
    return Engine::Application::internetReachability() ==
           Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

void GameUtil::Log(std::string_view str) {
    Engine::Debug::Log(str);
}
void GameUtil::LogWarning(std::string_view str) {
    Engine::Debug::LogWarning(str);
}
void GameUtil::LogError(std::string_view str) {
    Engine::Debug::LogError(str);
}

} // namespace Game
