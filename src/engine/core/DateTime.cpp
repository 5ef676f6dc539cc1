/*
 * Converts between a count of 100-nanosecond ticks and calendar fields, and does range-checked
 * arithmetic and zone conversion on that count. The field constructor reaches a day number through
 * DaysFromCivil, and Year, Month and Day come back through Civil and CivilFromDays, so both
 * directions must use the same day offset. The Add methods funnel into AddTicks, which throws at
 * the calendar's edges, while the zone conversions clamp there. The kind steers only the zone
 * conversions; arithmetic carries it along unchanged.
 */
#include "engine/core/DateTime.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace Engine {

namespace {

// Days from 1970-01-01 to the given civil date (H. Hinnant's algorithm, proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years run from March here, so January and February belong to the year before and a leap day
    // falls at the year's end.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01. For
    // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 gives 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term is 1 only on an era's final
    // day, which would otherwise give year 400 instead of 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February of
    // the next civil year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// 0001-01-01 lies this many days before 1970-01-01.
constexpr std::int64_t DAYS_TO_UNIX_EPOCH = 719162;

// C++ division rounds toward zero; this rounds down, so FloorDiv(-1, 10) is -1, not 0. Times
// before 1970 depend on it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void CheckField(int value, int low, int high, const char* field) {
    if (value < low || value > high)
        throw std::out_of_range(fmt::format("DateTime: {} {} is outside {}..{}", field, value, low, high));
}

// A zone offset can push the first or last hours of the calendar out of range, where the tick
// constructor would throw.
std::int64_t Clamp(std::int64_t ticks) {
    if (ticks < 0) return 0;
    if (ticks > DateTime::MAX_TICKS) return DateTime::MAX_TICKS;
    return ticks;
}

} // namespace

void DateTime::ThrowTicksOutOfRange(std::int64_t ticks) {
    throw std::out_of_range(fmt::format("DateTime: ticks {} are outside 0..{}", ticks, MAX_TICKS));
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : _kind(kind) {
    CheckField(year, 1, 9999, "year");
    CheckField(month, 1, 12, "month");
    // Year and month are checked first because the length of the month depends on both.
    CheckField(day, 1, DaysInMonth(year, month), "day");
    CheckField(hour, 0, 23, "hour");
    CheckField(minute, 0, 59, "minute");
    CheckField(second, 0, 59, "second");
    CheckField(millisecond, 0, 999, "millisecond");
    const std::int64_t days = DaysFromCivil(year, month, day) + DAYS_TO_UNIX_EPOCH;
    _ticks = days * TICKS_PER_DAY + hour * TICKS_PER_HOUR + minute * TICKS_PER_MINUTE +
             second * TICKS_PER_SECOND + millisecond * TICKS_PER_MILLISECOND;
}

DateTime DateTime::UtcNow() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto sinceEpoch =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime(UNIX_EPOCH_TICKS + sinceEpoch.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now() {
    return UtcNow().ToLocalTime();
}

bool DateTime::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month check also keeps the index into DAYS within 0..11.
int DateTime::DaysInMonth(int year, int month) {
    CheckField(year, 1, 9999, "year");
    CheckField(month, 1, 12, "month");
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

void DateTime::Civil(int& year, int& month, int& day) const {
    CivilFromDays(_ticks / TICKS_PER_DAY - DAYS_TO_UNIX_EPOCH, year, month, day);
}

int DateTime::Year() const {
    int y, m, d;
    Civil(y, m, d);
    return y;
}

int DateTime::Month() const {
    int y, m, d;
    Civil(y, m, d);
    return m;
}

int DateTime::Day() const {
    int y, m, d;
    Civil(y, m, d);
    return d;
}

DateTime DateTime::AddTicks(std::int64_t value) const {
    // Both limits are computed from _ticks, which lies in 0..MAX_TICKS, so neither comparison can
    // overflow, whereas adding first could.
    if (value > MAX_TICKS - _ticks || value < -_ticks)
        throw std::out_of_range(
            fmt::format("DateTime: adding {} ticks to {} leaves the calendar range", value, ToString()));
    return DateTime(_ticks + value, _kind);
}

DateTime DateTime::AddScaled(double value, std::int64_t ticksPerUnit, const char* what) const {
    // Whole units and the fraction separately, so whole values stay exact.
    const double limit = static_cast<double>(MAX_TICKS) / static_cast<double>(ticksPerUnit);
    // Rejecting NaN, infinities and huge values here keeps the integer casts and the product below
    // within 64 bits.
    if (!std::isfinite(value) || std::fabs(value) > limit)
        throw std::out_of_range(fmt::format("DateTime: cannot add {} {} to {}", value, what, ToString()));
    const double whole = std::trunc(value);
    // AddSeconds(1.5) gives 1 * 10000000 + 5000000 ticks. For a negative value both parts are
    // negative or zero.
    const auto ticks = static_cast<std::int64_t>(whole) * ticksPerUnit +
                       static_cast<std::int64_t>((value - whole) * static_cast<double>(ticksPerUnit));
    return AddTicks(ticks);
}

DateTime DateTime::AddMilliseconds(double value) const {
    return AddScaled(value, TICKS_PER_MILLISECOND, "milliseconds");
}
DateTime DateTime::AddSeconds(double value) const {
    return AddScaled(value, TICKS_PER_SECOND, "seconds");
}
DateTime DateTime::AddMinutes(double value) const {
    return AddScaled(value, TICKS_PER_MINUTE, "minutes");
}
DateTime DateTime::AddHours(double value) const {
    return AddScaled(value, TICKS_PER_HOUR, "hours");
}
DateTime DateTime::AddDays(double value) const {
    return AddScaled(value, TICKS_PER_DAY, "days");
}

DateTime operator-(const DateTime& a, const TimeSpan& b) {
    // The smallest 64-bit value has no positive counterpart, so negating it would overflow.
    if (b.ticks == std::numeric_limits<std::int64_t>::min())
        throw std::out_of_range("DateTime: cannot subtract the smallest time span");
    return a.AddTicks(-b.ticks);
}

DateTime DateTime::ToLocalTime() const {
    if (_kind == DateTimeKind::Local) return *this;
    ::tzset(); // pick up a changed TZ, as mktime does for the other direction
    const std::int64_t fromEpoch = _ticks - UNIX_EPOCH_TICKS;
    // Half a second before the epoch is -5000000 ticks and must become second -1; plain division
    // would give 0.
    const auto seconds = static_cast<std::time_t>(FloorDiv(fromEpoch, TICKS_PER_SECOND));
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        throw std::runtime_error(fmt::format("DateTime.ToLocalTime: no local time for {}", ToString()));
    // timegm reads the local fields as if they were UTC: the difference is the zone offset.
    const std::int64_t offset = static_cast<std::int64_t>(::timegm(&local)) - seconds;
    // The offset is added to the full tick count, so the fraction of a second survives. At one
    // hour ahead of UTC, offset is 3600.
    return DateTime(Clamp(_ticks + offset * TICKS_PER_SECOND), DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const {
    if (_kind == DateTimeKind::Utc) return *this;
    // mktime works in whole seconds, so the fraction is set aside here and added back at the end.
    const std::int64_t subSecond = _ticks % TICKS_PER_SECOND;
    int year, month, day;
    Civil(year, month, day);
    std::tm wall{};
    wall.tm_year = year - 1900;
    wall.tm_mon = month - 1;
    wall.tm_mday = day;
    wall.tm_hour = Hour();
    wall.tm_min = Minute();
    wall.tm_sec = Second();
    wall.tm_isdst = -1; // let the zone rules decide
    // A result of -1 is also the valid time one second before the epoch; errno, cleared first,
    // tells it from a failure.
    errno = 0;
    const std::time_t utc = std::mktime(&wall);
    if (utc == static_cast<std::time_t>(-1) && errno != 0)
        throw std::runtime_error(fmt::format("DateTime.ToUniversalTime: no UTC time for {}", ToString()));
    return DateTime(Clamp(UNIX_EPOCH_TICKS + static_cast<std::int64_t>(utc) * TICKS_PER_SECOND + subSecond),
                    DateTimeKind::Utc);
}

// The fraction of a second and the kind are left out, so unequal values can print the same text.
std::string DateTime::ToString() const {
    int y, m, d;
    Civil(y, m, d);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, m, d, Hour(), Minute(), Second());
}

} // namespace Engine
