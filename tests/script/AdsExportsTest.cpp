/*
 * Checks the advertisement module from a script's side: a Lua table registered as listener
 * collects event names while the host steps frames, and the host then compares the joined list.
 * Events arrive during frames rather than inside the calls that cause them, so each step runs its
 * chunk, then frames, then the check. The settings choose how long a show lasts and how it ends.
 */
#include "engine/app/Settings.h"
#include "engine/app/ads/Advertisement.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Engine;

namespace {

class AdsExportsTest : public LuaFixture {
protected:
    void SetUp() override {
        // Both stores outlive a single test, so they are emptied before the fixture starts and
        // again after the test.
        Settings::Clear();
        Advertisement::Reset();
        LuaFixture::SetUp();
    }
    void TearDown() override {
        Advertisement::Reset();
        Settings::Clear();
        LuaFixture::TearDown();
    }
};

TEST_F(AdsExportsTest, AScriptListensShowsAndGetsItsResult) {
    Settings::Set("ads.showFrames", "2");
    Settings::Set("ads.result.rewardedVideo", "Skipped");
    Run("events = {} "
        "listener = {} "
        "function listener:OnAdsReady(id) events[#events + 1] = 'ready ' .. id end "
        "function listener:OnAdsDidError(m) events[#events + 1] = 'error' end "
        "function listener:OnAdsDidStart(id) events[#events + 1] = 'start ' .. id end "
        "function listener:OnAdsDidFinish(id, r) "
        "  events[#events + 1] = 'finish ' .. id .. ' ' .. tostring(r == ShowResult.Skipped) end "
        "Advertisement.AddListener(listener) "
        "Advertisement.Initialize('1234', true)");
    player->RunFrame();
    EXPECT_EQ(String("return table.concat(events, ', ')"), "ready video, ready rewardedVideo");
    EXPECT_TRUE(Bool("return Advertisement.IsReady('rewardedVideo') and Advertisement.testMode and "
                     "Advertisement.GetPlacementState('none') == PlacementState.NotAvailable"));
    Run("events = {} "
        "local options = ShowOptions() "
        "options.resultCallback = function(r) events[#events + 1] = 'result ' .. r end "
        "Advertisement.Show('rewardedVideo', options)");
    // The listener's finish arrives before the callback given with the options, and both carry the
    // same result.
    player->RunFrames(3);
    EXPECT_EQ(String("return table.concat(events, ', ')"),
              "start rewardedVideo, finish rewardedVideo true, result " +
                  std::to_string(static_cast<int>(ShowResult::Skipped)));

    // A listener without one of the functions is an error logged at the frame; the rest still arrive.
    LogCapture log;
    Run("events = {} listener.OnAdsDidStart = nil Advertisement.Show()");
    player->RunFrames(4);
    EXPECT_TRUE(log.Contains("no such function OnAdsDidStart", LogLevel::Error));
    // The list opens with the rewarded placement becoming ready again after its earlier show. Show
    // without a name picks video, whose result is not Skipped, hence false.
    EXPECT_EQ(String("return table.concat(events, ', ')"),
              "ready rewardedVideo, finish video false, ready video");
}

} // namespace
