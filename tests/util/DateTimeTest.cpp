/*
 * Checks the tick-based date type and the conversions built on it, from calendar fields and time
 * zones to Unix timestamps in seconds and milliseconds. Most tests walk through a table of worked
 * values and convert there and back, so an error in either direction shows. Tests that depend on
 * the local zone hold a ScopedTimeZone, which changes TZ for the whole process and restores it at
 * the end of the scope.
 */
#include "engine/core/DateTime.h"
#include "util/GameUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

using Engine::DateTime;
using Engine::DateTimeKind;
using Game::GameUtil;
using ::testing::HasSubstr;

namespace {

// Sets TZ for one test and puts the previous value back. POSIX zone strings need no zone database.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // Copied into a string before Set runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ")) _saved = old;
        Set(tz);
    }
    ~ScopedTimeZone() {
        // A variable that was not set before has to be removed again; the optional keeps that case
        // apart from one that had a value. tzset then makes the C library read the restored zone.
        if (_saved)
            ::setenv("TZ", _saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    void Set(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> _saved;
};

constexpr std::int64_t TPS = DateTime::TICKS_PER_SECOND;

} // namespace

TEST(DateTime, FieldsRoundTripThroughTicks) {
    // Ticks count from 0001-01-01, which is 0, so a negative number can stand for "not checked".
    // The last row is one millisecond short of the end of the range. A millisecond is 10'000 ticks
    // and MAX_TICKS is itself still valid, hence the difference of 9'999.
    const struct {
        int y, mo, d, h, mi, s, ms;
        std::int64_t ticks; // -1: not checked
        const char* text;
    } cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 0, "0001-01-01 00:00:00"},
        {1970, 1, 1, 0, 0, 0, 0, DateTime::UNIX_EPOCH_TICKS, "1970-01-01 00:00:00"},
        {2000, 2, 29, 23, 59, 59, 999, -1, "2000-02-29 23:59:59"},
        {1600, 3, 1, 12, 0, 0, 1, -1, "1600-03-01 12:00:00"},
        {1900, 2, 28, 1, 2, 3, 4, -1, "1900-02-28 01:02:03"},
        {2024, 12, 31, 8, 30, 15, 500, -1, "2024-12-31 08:30:15"},
        {9999, 12, 31, 23, 59, 59, 999, DateTime::MAX_TICKS - 9'999, "9999-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, DateTimeKind::Utc);
        if (c.ticks >= 0) {
            EXPECT_EQ(t.Ticks(), c.ticks);
        }
        EXPECT_EQ(t.Year(), c.y);
        EXPECT_EQ(t.Month(), c.mo);
        EXPECT_EQ(t.Day(), c.d);
        EXPECT_EQ(t.Hour(), c.h);
        EXPECT_EQ(t.Minute(), c.mi);
        EXPECT_EQ(t.Second(), c.s);
        EXPECT_EQ(t.Millisecond(), c.ms);
        EXPECT_EQ(t.Kind(), DateTimeKind::Utc);
        EXPECT_EQ(t.ToString(), c.text);
        // The value rebuilt from ticks does not carry the Utc kind, yet it is equal, because
        // comparison ignores the kind.
        EXPECT_EQ(DateTime(t.Ticks()), t);
    }
    EXPECT_EQ(DateTime(1970, 1, 1).DayOfWeek(), 4); // a Thursday
    // Days are numbered from Sunday as 0.
    EXPECT_EQ(DateTime(2024, 6, 2).DayOfWeek(), 0);
}

TEST(DateTime, InvalidFieldsAreNamed) {
    // Each row breaks one field, and the message must name that field. 2023 and 1900 have no 29
    // February: a century year is a leap year only if it divides by 400. Second 60 is refused too,
    // so leap seconds cannot be expressed.
    const struct {
        int y, mo, d, h, mi, s, ms;
        const char* field;
    } cases[] = {
        {0, 1, 1, 0, 0, 0, 0, "year"},
        {10000, 1, 1, 0, 0, 0, 0, "year"},
        {2024, 13, 1, 0, 0, 0, 0, "month"},
        {2024, 0, 1, 0, 0, 0, 0, "month"},
        {2023, 2, 29, 0, 0, 0, 0, "day"},
        {1900, 2, 29, 0, 0, 0, 0, "day"},
        {2024, 4, 31, 0, 0, 0, 0, "day"},
        {2024, 1, 0, 0, 0, 0, 0, "day"},
        {2024, 1, 1, 24, 0, 0, 0, "hour"},
        {2024, 1, 1, 0, 60, 0, 0, "minute"},
        {2024, 1, 1, 0, 0, 60, 0, "second"},
        {2024, 1, 1, 0, 0, 0, 1000, "millisecond"},
        {2024, 1, 1, 0, 0, 0, -1, "millisecond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            DateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.field));
        }
    }
    // Both ends of the tick range are checked one step outside it.
    EXPECT_THROW(DateTime(-1), std::out_of_range);
    EXPECT_THROW(DateTime(DateTime::MAX_TICKS + 1), std::out_of_range);
}

TEST(DateTime, AddingKeepsTheKindAndDropsSubTickFractions) {
    const DateTime epoch(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Local);
    // A tick is 100 ns. Adding 0.00005 ms is half a tick and -0.00000001 s is a tenth of a tick
    // backwards; both become 0, so fractions are cut toward zero. Rounding down would turn the
    // second one into -1.
    const struct {
        DateTime result;
        std::int64_t delta;
    } cases[] = {
        {epoch.AddSeconds(1.5), 15'000'000},   {epoch.AddSeconds(-2), -20'000'000},
        {epoch.AddMilliseconds(-0.5), -5'000}, {epoch.AddMilliseconds(0.00005), 0},
        {epoch.AddSeconds(-0.00000001), 0},    {epoch.AddTicks(7), 7},
        {epoch.AddMinutes(1), 60 * TPS},       {epoch.AddHours(-1), -3600 * TPS},
        {epoch.AddDays(1.5), 36 * 3600 * TPS}, {epoch + Engine::TimeSpan{42}, 42},
        {epoch - Engine::TimeSpan{42}, -42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ((c.result - epoch).Ticks(), c.delta);
        EXPECT_EQ(c.result.Kind(), DateTimeKind::Local);
    }
    EXPECT_DOUBLE_EQ((epoch.AddSeconds(2.25) - epoch).TotalSeconds(), 2.25);
    EXPECT_DOUBLE_EQ((epoch.AddSeconds(2.25) - epoch).TotalMilliseconds(), 2250.0);

    // The last valid tick: one more must throw instead of wrapping around. The default value sits
    // at the other end, where one tick less throws.
    const DateTime last(DateTime::MAX_TICKS);
    EXPECT_THROW(last.AddTicks(1), std::out_of_range);
    EXPECT_THROW(last.AddSeconds(1), std::out_of_range);
    EXPECT_THROW(DateTime().AddTicks(-1), std::out_of_range);
    // NaN makes ordered comparisons false, so a check of the form "too small or too large" would
    // let it through. Converting NaN or 1e300 to an integer is undefined behaviour, so both must
    // be refused before the cast.
    EXPECT_THROW(epoch.AddSeconds(std::numeric_limits<double>::quiet_NaN()), std::out_of_range);
    EXPECT_THROW(epoch.AddDays(1e300), std::out_of_range);
}

TEST(DateTime, ComparisonLooksAtTicksOnly) {
    // Same ticks, different kinds: they compare equal although they may name different moments.
    // Code that mixes kinds has to convert first.
    const DateTime a(2020, 5, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    const DateTime b(2020, 5, 1, 0, 0, 0, 0, DateTimeKind::Local);
    const DateTime later = a.AddTicks(1);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < later && later > b && a <= b && a >= b && a != later);
    EXPECT_EQ(DateTime::SpecifyKind(a, DateTimeKind::Local).Kind(), DateTimeKind::Local);
}

TEST(DateTime, TimeZoneConversionsFollowTZ) {
    ScopedTimeZone zone("UTC0");
    // POSIX zone strings give what must be added to local time to reach UTC, so "<+03>-3" is three
    // hours ahead and "<-05>5" five hours behind: 02:00 UTC on 1 June is 21:00 on 31 May. The CET
    // rule runs summer time from the last Sunday of March to the last Sunday of October, which
    // gives one hour in January and two in July.
    const struct {
        const char* tz;
        DateTime utc;
        DateTime local;
    } cases[] = {
        {"UTC0", DateTime(2020, 6, 1, 12, 0, 0, 0), DateTime(2020, 6, 1, 12, 0, 0, 0)},
        {"<+03>-3", DateTime(2020, 6, 1, 12, 0, 0, 250), DateTime(2020, 6, 1, 15, 0, 0, 250)},
        {"<-05>5", DateTime(2020, 6, 1, 2, 0, 0, 0), DateTime(2020, 5, 31, 21, 0, 0, 0)},
        // Before 1970, with a fraction of a second.
        {"<+03>-3", DateTime(1969, 12, 31, 23, 59, 59, 500), DateTime(1970, 1, 1, 2, 59, 59, 500)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", DateTime(2021, 1, 15, 12, 0, 0, 0),
         DateTime(2021, 1, 15, 13, 0, 0, 0)},
        {"CET-1CEST,M3.5.0,M10.5.0/3", DateTime(2021, 7, 15, 12, 0, 0, 0),
         DateTime(2021, 7, 15, 14, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.utc.ToString());
        // Each row changes the zone, so a conversion that kept the offset of an earlier call would
        // fail here.
        zone.Set(c.tz);
        const DateTime utc = DateTime::SpecifyKind(c.utc, DateTimeKind::Utc);
        const DateTime local = utc.ToLocalTime();
        EXPECT_EQ(local.Ticks(), c.local.Ticks()) << local.ToString();
        EXPECT_EQ(local.Kind(), DateTimeKind::Local);
        const DateTime back = local.ToUniversalTime();
        EXPECT_EQ(back.Ticks(), utc.Ticks()) << back.ToString();
        EXPECT_EQ(back.Kind(), DateTimeKind::Utc);
        // Unspecified counts as UTC one way and as local the other.
        EXPECT_EQ(c.utc.ToLocalTime().Ticks(), local.Ticks());
        EXPECT_EQ(DateTime::SpecifyKind(local, DateTimeKind::Unspecified).ToUniversalTime().Ticks(),
                  utc.Ticks());
        // Already in the target kind: unchanged.
        EXPECT_EQ(local.ToLocalTime().Ticks(), local.Ticks());
        EXPECT_EQ(utc.ToUniversalTime().Ticks(), utc.Ticks());
    }
}

TEST(DateTime, NowIsUtcNowInLocalTime) {
    ScopedTimeZone zone("<+03>-3");
    // Two UTC readings enclose the local one. Shifted by the zone's three hours, they must still
    // enclose it, whatever the clock shows.
    const DateTime before = DateTime::UtcNow();
    const DateTime now = DateTime::Now();
    const DateTime after = DateTime::UtcNow();
    EXPECT_EQ(now.Kind(), DateTimeKind::Local);
    EXPECT_EQ(before.Kind(), DateTimeKind::Utc);
    EXPECT_GE(now.Ticks(), before.Ticks() + 3 * 3600 * TPS);
    EXPECT_LE(now.Ticks(), after.Ticks() + 3 * 3600 * TPS);
}

TEST(GameUtilDates, UtcDateTimesConvertToEpochSecondsAndBack) {
    EXPECT_EQ(GameUtil::UnixEpoch.Ticks(), DateTime(1970, 1, 1).Ticks());
    EXPECT_EQ(GameUtil::UnixEpoch.Kind(), DateTimeKind::Utc);
    // One and a half ticks of meaning hide in the fractions: 0.5 s before the epoch is 0 whole
    // seconds but -500 ms, and 1.999 s is 1 second but 1999 ms.
    const struct {
        DateTime utc;
        std::int64_t seconds, milliseconds;
    } cases[] = {
        {DateTime(1970, 1, 1), 0, 0},
        {DateTime(2001, 9, 9, 1, 46, 40, 0), 1'000'000'000, 1'000'000'000'000},
        {DateTime(1970, 1, 1, 0, 0, 1, 999), 1, 1999},
        // Truncated toward zero, not floored.
        {DateTime(1969, 12, 31, 23, 59, 59, 500), 0, -500},
        {DateTime(1969, 12, 31, 23, 59, 58, 0), -2, -2000},
        {DateTime(9999, 12, 31, 23, 59, 59, 0), 253'402'300'799, 253'402'300'799'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc.ToString());
        EXPECT_EQ(GameUtil::GetSecondsFromUTCDateTime(c.utc), c.seconds);
        EXPECT_EQ(GameUtil::GetMillisecondsFromUTCDateTime(c.utc), c.milliseconds);
        // Built from whole seconds, so a fraction in the row is lost; only the seconds are
        // compared on the way back.
        const DateTime whole = GameUtil::SecondsToUTCDateTime(c.seconds);
        EXPECT_EQ(whole.Kind(), DateTimeKind::Utc);
        EXPECT_EQ(GameUtil::GetSecondsFromUTCDateTime(whole), c.seconds);
    }
    // 253'402'300'799 is the last second of the year 9999 and -62'135'596'800 the first of the
    // year 1, so these two lie one second outside. For the largest integer the range has to be
    // checked before multiplying by ticks per second, as the product would overflow.
    EXPECT_THROW(GameUtil::SecondsToUTCDateTime(253'402'300'800), std::out_of_range);
    EXPECT_THROW(GameUtil::SecondsToUTCDateTime(-62'135'596'801), std::out_of_range);
    EXPECT_THROW(GameUtil::SecondsToUTCDateTime(std::numeric_limits<std::int64_t>::max()), std::out_of_range);
}

TEST(GameUtilDates, ClocksReadTheCurrentUtcTime) {
    const std::int64_t before = GameUtil::GetMillisecondsFromUTCDateTime(DateTime::UtcNow());
    const std::int64_t time = GameUtil::GetTime();
    const std::int64_t utcMs = GameUtil::GetUTCMilliseconds();
    const std::int32_t seconds = GameUtil::GetUTCSeconds();
    const std::int64_t after = GameUtil::GetMillisecondsFromUTCDateTime(DateTime::UtcNow());
    // The readings are taken one after another, so each is bounded by its neighbours. Dividing the
    // outer two by 1000 drops the fraction just as the seconds clock does.
    EXPECT_GE(time, before);
    EXPECT_LE(time, utcMs);
    EXPECT_LE(utcMs, after);
    EXPECT_GE(seconds, before / 1000);
    EXPECT_LE(seconds, after / 1000);
}

TEST(GameUtilDates, LocalDateTimesAreMeasuredFromTheLocalEpoch) {
    // The kept epoch is whatever the zone was at first use; the offsets from it are what matters.
    const DateTime epoch = GameUtil::LocalUnixEpoch();
    EXPECT_EQ(epoch.Kind(), DateTimeKind::Local);
    // The kept value and a freshly computed one agree only if the zone is the same as at first
    // use, which is why tests that change TZ must put it back.
    EXPECT_EQ(epoch.Ticks(), GameUtil::ComputeLocalUnixEpoch().Ticks());
    // The values are exact in binary, so 12345.625 s gives exactly 12345625 ms. -1.5 s gives -1
    // and not -2, as fractions are cut toward zero here too.
    const struct {
        double seconds;
        std::int64_t wholeSeconds, milliseconds;
    } cases[] = {{0, 0, 0},
                 {12345.625, 12345, 12345625},
                 {-1.5, -1, -1500},
                 {86400 * 365.0, 31'536'000, 31'536'000'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DateTime local = epoch.AddSeconds(c.seconds);
        EXPECT_EQ(GameUtil::GetSecondsFromLocalDateTime(local), c.wholeSeconds);
        EXPECT_EQ(GameUtil::DateTimeToTimeStamp(local), c.wholeSeconds);
        EXPECT_EQ(GameUtil::GetMillisecondsFromLocalDateTime(local), c.milliseconds);
    }
}

TEST(GameUtilDates, TimeStampToDateTimeUsesTheZoneOfEachCall) {
    ScopedTimeZone zone("<+03>-3");
    EXPECT_EQ(GameUtil::ComputeLocalUnixEpoch().Ticks(), DateTime(1970, 1, 1, 3, 0, 0, 0).Ticks());
    // One day and one minute after the epoch. Three hours ahead of UTC this is 03:01 on 2 January.
    const DateTime t = GameUtil::TimeStampToDateTime(86400 + 60);
    EXPECT_EQ(t.ToString(), "1970-01-02 03:01:00");
    EXPECT_EQ(t.Kind(), DateTimeKind::Local);

    // The same timestamp now gives 22:01 on 1 January, two hours behind UTC, so the result must
    // not come from an epoch kept under the first zone. An hour before the epoch is 23:00 UTC,
    // hence 21:00 local.
    zone.Set("<-02>2");
    EXPECT_EQ(GameUtil::TimeStampToDateTime(86400 + 60).ToString(), "1970-01-01 22:01:00");
    EXPECT_EQ(GameUtil::TimeStampToDateTime(-3600).ToString(), "1969-12-31 21:00:00");
}
