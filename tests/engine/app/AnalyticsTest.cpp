// Analytics events as a collecting service checks them, kept in memory, their data kept out of the log.
#include "engine/app/Analytics.h"
#include "engine/app/Application.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

// Analytics and the paused flag are static state that outlives a test, so both are put back around
// each one. The reset comes before the Lua side is set up and again after it is torn down.
class AnalyticsTest : public LuaFixture {
protected:
    void SetUp() override {
        Analytics::Reset();
        LuaFixture::SetUp();
    }
    void TearDown() override {
        LuaFixture::TearDown();
        Analytics::Reset();
        // One test pauses the application and leaves it so; without this, later tests would start
        // paused.
        Application::SetPaused(false);
    }
};

TEST_F(AnalyticsTest, EventsAreCheckedKeptAndTheirDataStaysOutOfTheLog) {
    struct Case {
        const char* name;
        const char* call;
        AnalyticsResult result;
    };
    const Case cases[] = {
        {"a plain event", "Analytics.CustomEvent('level_start')", AnalyticsResult::Ok},
        {"with data", "Analytics.CustomEvent('buy', { item = 'gold', count = 3, secret = 'card-4242' })",
         AnalyticsResult::Ok},
        {"no name", "Analytics.CustomEvent('')", AnalyticsResult::InvalidData},
        {"eleven parameters",
         "local t = {} for i = 1, 11 do t['p' .. i] = i end return Analytics.CustomEvent('many', t)",
         AnalyticsResult::TooManyItems},
        {"a value too long", "Analytics.CustomEvent('long', { v = string.rep('x', 101) })",
         AnalyticsResult::SizeLimitReached},
    };
    // Starts before the first event, so the log checks below cover all the calls in the table.
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that starts with "local" is a whole chunk with its own return; the others are bare
        // expressions and get "return " put in front, so that Number has a value to read.
        const std::string code =
            std::string(c.call).rfind("local", 0) == 0 ? c.call : "return " + std::string(c.call);
        EXPECT_EQ(Number(code), static_cast<int>(c.result));
    }
    // Of the five calls only the two that return Ok are kept, so the event with data is at index
    // 1.
    ASSERT_EQ(Analytics::events().size(), 2u);
    const Analytics::Event& buy = Analytics::events()[1];
    EXPECT_EQ(buy.name, "buy");
    EXPECT_EQ(buy.parameters.at("item").AsString(), "gold");
    EXPECT_EQ(buy.parameters.at("count").AsNumber(), 3);
    EXPECT_TRUE(log.Contains("Analytics: event buy"));
    // The secret was passed as a parameter of the kept event, yet the log line may carry only the
    // event's name.
    EXPECT_FALSE(log.Contains("card-4242"));
    EXPECT_EQ(Number("return Analytics.eventCount"), 2);

    Run("Analytics.enabled = false");
    EXPECT_EQ(Number("return Analytics.CustomEvent('off')"),
              static_cast<int>(AnalyticsResult::AnalyticsDisabled));
    // A disabled call is refused with its own result and stores nothing, so the count stays at 2.
    EXPECT_EQ(Analytics::events().size(), 2u);
}

TEST_F(AnalyticsTest, TheUserTheSessionAndPerformanceReporting) {
    // The and-chain runs left to right and stops at the first false. The birth year 1850 is
    // refused before 1990 is accepted, and the C++ getters then confirm what was stored.
    EXPECT_TRUE(Bool("return Analytics.SetUserGender(Gender.Female) == AnalyticsResult.Ok and "
                     "Analytics.SetUserBirthYear(1850) == AnalyticsResult.InvalidData and "
                     "Analytics.SetUserBirthYear(1990) == AnalyticsResult.Ok and "
                     "Analytics.SetUserId('u1') == AnalyticsResult.Ok and "
                     "Analytics.sessionState == AnalyticsSessionState.kSessionStarted"));
    EXPECT_EQ(Analytics::userGender(), Gender::Female);
    EXPECT_EQ(Analytics::userBirthYear(), 1990);
    EXPECT_EQ(Analytics::userId(), "u1");
    Application::SetPaused(true);
    // Pausing the application is enough to change the session state; nothing is called on
    // Analytics itself.
    EXPECT_TRUE(Bool("return Analytics.sessionState == AnalyticsSessionState.kSessionPaused"));
    Run("PerformanceReporting.enabled = false");
    EXPECT_FALSE(PerformanceReporting::enabled());
    LogCapture quiet;
    // The store holds 1000 events, so 1005 of them push out e0 to e4 and leave e5 at the front.
    for (int i = 0; i < 1005; ++i)
        Analytics::CustomEvent("e" + std::to_string(i));
    ASSERT_EQ(Analytics::events().size(), 1000u);
    EXPECT_EQ(Analytics::events().front().name, "e5") << "the oldest go first";
}

} // namespace
