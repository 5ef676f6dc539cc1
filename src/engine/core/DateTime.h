#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Engine {

enum class DateTimeKind { Unspecified, Utc, Local };

// A signed duration in 100-nanosecond ticks.
struct TimeSpan {
    static constexpr std::int64_t TICKS_PER_MILLISECOND = 10'000;
    static constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

    std::int64_t ticks = 0;

    constexpr std::int64_t Ticks() const { return ticks; }
    constexpr double TotalSeconds() const { return static_cast<double>(ticks) / TICKS_PER_SECOND; }
    constexpr double TotalMilliseconds() const { return static_cast<double>(ticks) / TICKS_PER_MILLISECOND; }

    friend constexpr auto operator<=>(const TimeSpan&, const TimeSpan&) = default;
};

// A calendar date and time of day: 100-nanosecond ticks since 0001-01-01 00:00:00 plus a kind that says
// whether the wall clock is UTC, local or unspecified. Proleptic Gregorian calendar, years 1 to 9999.
// Comparison looks at the ticks only, whatever the kinds.
class DateTime {
public:
    static constexpr std::int64_t TICKS_PER_MILLISECOND = TimeSpan::TICKS_PER_MILLISECOND;
    static constexpr std::int64_t TICKS_PER_SECOND = TimeSpan::TICKS_PER_SECOND;
    static constexpr std::int64_t TICKS_PER_MINUTE = TICKS_PER_SECOND * 60;
    static constexpr std::int64_t TICKS_PER_HOUR = TICKS_PER_MINUTE * 60;
    static constexpr std::int64_t TICKS_PER_DAY = TICKS_PER_HOUR * 24;
    // 9999-12-31 23:59:59.9999999
    static constexpr std::int64_t MAX_TICKS = 3'155'378'975'999'999'999;
    // 1970-01-01 00:00:00
    static constexpr std::int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

    // 0001-01-01 00:00:00, unspecified.
    constexpr DateTime() = default;
    // Throws std::out_of_range naming the ticks unless 0 <= ticks <= MAX_TICKS.
    constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
        : _ticks(ticks), _kind(kind) {
        if (ticks < 0 || ticks > MAX_TICKS) ThrowTicksOutOfRange(ticks);
    }
    // Throws std::out_of_range naming the first field outside its range (year 1..9999, month 1..12, day
    // 1..days in that month, hour 0..23, minute and second 0..59, millisecond 0..999).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);

    static DateTime Now();
    static DateTime UtcNow();
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind) { return DateTime(value._ticks, kind); }

    static bool IsLeapYear(int year);
    // Throws std::out_of_range naming the bad argument.
    static int DaysInMonth(int year, int month);

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(_ticks / TICKS_PER_HOUR % 24); }
    int Minute() const { return static_cast<int>(_ticks / TICKS_PER_MINUTE % 60); }
    int Second() const { return static_cast<int>(_ticks / TICKS_PER_SECOND % 60); }
    int Millisecond() const { return static_cast<int>(_ticks / TICKS_PER_MILLISECOND % 1000); }
    // 0 = Sunday .. 6 = Saturday.
    int DayOfWeek() const { return static_cast<int>((_ticks / TICKS_PER_DAY + 1) % 7); }
    std::int64_t Ticks() const { return _ticks; }
    DateTimeKind Kind() const { return _kind; }

    // Fractions below one tick are dropped (toward zero). These throw std::out_of_range when the result
    // falls outside the calendar range.
    DateTime AddTicks(std::int64_t value) const;
    DateTime AddMilliseconds(double value) const;
    DateTime AddSeconds(double value) const;
    DateTime AddMinutes(double value) const;
    DateTime AddHours(double value) const;
    DateTime AddDays(double value) const;

    // Through the C library's time-zone rules (TZ). A local value converts to itself under ToLocalTime and a
    // UTC value under ToUniversalTime; an unspecified value counts as UTC for ToLocalTime and as local for
    // ToUniversalTime. Results beyond the calendar range are clamped to it.
    DateTime ToLocalTime() const;
    DateTime ToUniversalTime() const;

    // "yyyy-MM-dd HH:mm:ss"
    std::string ToString() const;

    friend TimeSpan operator-(const DateTime& a, const DateTime& b) { return TimeSpan{a._ticks - b._ticks}; }
    friend DateTime operator+(const DateTime& a, const TimeSpan& b) { return a.AddTicks(b.ticks); }
    friend DateTime operator-(const DateTime& a, const TimeSpan& b);

    friend bool operator==(const DateTime& a, const DateTime& b) { return a._ticks == b._ticks; }
    friend std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a._ticks <=> b._ticks;
    }

private:
    [[noreturn]] static void ThrowTicksOutOfRange(std::int64_t ticks);
    DateTime AddScaled(double value, std::int64_t ticksPerUnit, const char* what) const;
    // Day number since 0001-01-01 split into year, month and day.
    void Civil(int& year, int& month, int& day) const;

    std::int64_t _ticks = 0;
    DateTimeKind _kind = DateTimeKind::Unspecified;
};

} // namespace Engine
