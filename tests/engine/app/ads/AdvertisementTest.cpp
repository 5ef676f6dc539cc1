/*
 * Drives the ads service through the player's frame loop and checks which notifications arrive, in
 * which frame and in which order. A recorder and the result callback write into one shared log,
 * each line stamped with the fixture's frame counter. Tests configure the service through
 * settings, call it, run some frames and compare the log as a single string. Calls to the service
 * only queue notifications, so nothing shows in the log until a frame has run. Both the service
 * and the settings are static and are reset around each test.
 */
#include "engine/app/ads/Advertisement.h"
#include "engine/app/Settings.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Writes every notification as "frame:event(args)".
class Recorder final : public IAdsListener {
public:
    // Keeps references to the fixture's log and counter, so the fixture must outlive each use of a
    // recorder.
    explicit Recorder(std::vector<std::string>& log, const int& frame) : _log(log), _frame(frame) {}
    void OnAdsReady(const std::string& id) override { Add("ready(" + id + ")"); }
    void OnAdsDidError(const std::string& message) override { Add("error(" + message + ")"); }
    void OnAdsDidStart(const std::string& id) override {
        Add("start(" + id + ")");
        // The line is logged before the hook runs, so a hook that throws or calls the service
        // cannot hide or precede it.
        if (onStart) onStart();
    }
    void OnAdsDidFinish(const std::string& id, ShowResult r) override {
        Add("finish(" + id + "," + std::string(ShowResultName(r)) + ")");
        if (onFinish) onFinish();
    }
    // Optional hooks that let a test act from inside a notification; an empty one is skipped.
    std::function<void()> onStart, onFinish;

private:
    void Add(const std::string& text) { _log.push_back(std::to_string(_frame) + ":" + text); }
    std::vector<std::string>& _log;
    const int& _frame;
};

class AdvertisementTest : public PlayerFixture {
protected:
    // Old settings and service state go first, so the player's frames start from a known state,
    // and the recorder joins last.
    void SetUp() override {
        Settings::Clear();
        Advertisement::Reset();
        PlayerFixture::SetUp();
        recorder = std::make_shared<Recorder>(log, frame);
        Advertisement::AddListener(recorder);
    }
    // The service is reset while the log, the counter and the player still exist, since listeners
    // and result callbacks refer to them.
    void TearDown() override {
        Advertisement::Reset();
        Settings::Clear();
        PlayerFixture::TearDown();
    }
    // The counter goes up before the frame runs, so with frame at 0 the first frame logs as 1.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            player->RunFrame();
        }
    }
    // The callback captures the fixture and writes to the recorder's log, which makes the order of
    // finish and result visible.
    std::shared_ptr<ShowOptions> Options() {
        auto o = std::make_shared<ShowOptions>();
        o->resultCallback = [this](ShowResult r) {
            log.push_back(std::to_string(frame) + ":result(" + std::string(ShowResultName(r)) + ")");
        };
        return o;
    }
    // Empties the log as it reads it, so each expectation covers only what came after the previous
    // call.
    std::string Log() {
        std::string all;
        for (const std::string& line : log)
            all += (all.empty() ? "" : " ") + line;
        log.clear();
        return all;
    }

    std::vector<std::string> log;
    int frame = 0;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(AdvertisementTest, PlacementsBecomeReadyAndShowsFinishAsConfigured) {
    // The repeated "video" counts once and the space before "rewarded" is dropped. The first name
    // becomes the default placement.
    Settings::Set("ads.placements", "video, rewarded,video");
    Settings::Set("ads.readyFrames", "2");
    Settings::Set("ads.showFrames", "3");
    // Applies to this placement alone; "video" has no such setting and ends as Finished.
    Settings::Set("ads.result.rewarded", "Skipped");
    Advertisement::Initialize("1234", true);
    EXPECT_TRUE(Advertisement::isInitialized());
    EXPECT_EQ(Advertisement::defaultPlacement(), "video");
    EXPECT_EQ(Advertisement::GetPlacementState("rewarded"), PlacementState::Waiting);
    EXPECT_EQ(Advertisement::GetPlacementState("banner"), PlacementState::NotAvailable);
    Frames(2);
    EXPECT_EQ(Log(), "2:ready(video) 2:ready(rewarded)");
    EXPECT_TRUE(Advertisement::IsReady());

    struct Case {
        const char* placement;
        const char* expected;
    };
    // With the show called at frame 0, the start arrives in frame 1, the finish three show frames
    // later in 4, and the placement is ready again two ready frames later in 6. The result
    // callback follows the finish in the same frame.
    const Case cases[] = {
        {"video", "1:start(video) 4:finish(video,Finished) 4:result(Finished) 6:ready(video)"},
        {"rewarded", "1:start(rewarded) 4:finish(rewarded,Skipped) 4:result(Skipped) 6:ready(rewarded)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        frame = 0;
        Advertisement::Show(c.placement, Options());
        EXPECT_TRUE(Advertisement::isShowing());
        EXPECT_FALSE(Advertisement::IsReady(c.placement));
        EXPECT_TRUE(log.empty()) << "nothing is delivered from inside the call";
        Frames(6);
        EXPECT_EQ(Log(), c.expected);
        EXPECT_FALSE(Advertisement::isShowing());
    }
}

TEST_F(AdvertisementTest, ShowsThatCannotPlayFailWithAnError) {
    // A show before Initialize does not throw. It fails through the usual path, with an error, a
    // finish and a result in the next frame.
    Advertisement::Show("video", Options());
    Frames(1);
    EXPECT_EQ(Log(), "1:error(Advertisement.Show: the ads service is not initialized) 1:finish(video,Failed) "
                     "1:result(Failed)");

    // A placement that settles at NoFill sends no ready notification, so only "video" is heard
    // below.
    Settings::Set("ads.state.rewardedVideo", "NoFill");
    Advertisement::Initialize("g");
    Frames(1);
    EXPECT_EQ(Log(), "2:ready(video)");
    EXPECT_EQ(Advertisement::GetPlacementState("rewardedVideo"), PlacementState::NoFill);
    struct Case {
        const char* placement;
        const char* error;
    };
    const Case cases[] = {
        {"rewardedVideo", "placement 'rewardedVideo' is not ready (NoFill)"},
        {"nowhere", "placement 'nowhere' is not ready (NotAvailable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Advertisement::Show(c.placement, Options());
        Frames(1);
        EXPECT_EQ(Log(), std::to_string(frame) + ":error(Advertisement.Show: " + c.error + ") " +
                             std::to_string(frame) + ":finish(" + c.placement + ",Failed) " +
                             std::to_string(frame) + ":result(Failed)");
    }
    // A second show while one plays fails; the first goes on.
    Advertisement::Show();
    // The call before this one names no placement and so plays "video". Both calls precede the
    // frame, so both outcomes arrive in frame 5. Neither passes options, hence no result line.
    Advertisement::Show("video");
    Frames(1);
    EXPECT_EQ(Log(), "5:start(video) 5:error(Advertisement.Show('video'): 'video' is still showing) "
                     "5:finish(video,Failed)");
    EXPECT_TRUE(Advertisement::isShowing());
}

TEST_F(AdvertisementTest, InitialisationErrorsAndBadSettings) {
    // This setting is read when a show is asked for, so Initialize accepts it and Show throws.
    Settings::Set("ads.result", "Maybe");
    Advertisement::Initialize("g");
    Frames(1);
    log.clear();
    try {
        Advertisement::Show();
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "setting ads.result: 'Maybe' is not a show result");
    }
    // The throw came before the show began, so the service is not left in the showing state.
    EXPECT_FALSE(Advertisement::isShowing());
    Advertisement::Reset();

    struct Case {
        const char* key;
        const char* value;
        const char* error;
    };
    const Case cases[] = {
        {"ads.state.video", "Soon", "setting ads.state.video: 'Soon' is not a placement state"},
        {"ads.state.video", "Waiting", "setting ads.state.video: a placement cannot settle at Waiting"},
        {"ads.showFrames", "0", "setting ads.showFrames: 0 is outside 1..1000000"},
        {"ads.readyFrames", "-1", "setting ads.readyFrames: -1 is outside 0..1000000"},
    };
    // Initialize checks these settings itself, and a refused one leaves the service uninitialized,
    // so the next case can call it again without a Reset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Settings::Clear();
        Settings::Set(c.key, c.value);
        try {
            Advertisement::Initialize("g");
            FAIL() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(Advertisement::isInitialized());
    }
    EXPECT_THROW(Advertisement::Initialize(""), std::invalid_argument);

    Settings::Clear();
    Settings::Set("ads.initError", "no network");
    Advertisement::AddListener(recorder);
    Advertisement::Initialize("g");
    // Initialize has been called but no frame has run since, so the queued error is logged as
    // frame 1. The two frames after it stay silent because no placement becomes ready.
    frame = 0;
    Frames(3);
    EXPECT_EQ(Log(), "1:error(no network)");
    EXPECT_EQ(Advertisement::GetPlacementState(), PlacementState::NotAvailable);
}

TEST_F(AdvertisementTest, ListenersMayCallBackIntoTheService) {
    Settings::Set("ads.readyFrames", "0");
    Settings::Set("ads.showFrames", "1");
    auto second = std::make_shared<Recorder>(log, frame);
    // The first listener shows again when a show starts and removes the second when one finishes.
    recorder->onStart = [] { Advertisement::Show("rewardedVideo"); };
    recorder->onFinish = [&] { Advertisement::RemoveListener(second); };
    Advertisement::AddListener(second);
    // Adding a listener twice registers it once: each event below appears twice, once per
    // recorder, and not three times.
    Advertisement::AddListener(second);
    Advertisement::Initialize("g");
    Frames(1);
    EXPECT_EQ(Log(), "1:ready(video) 1:ready(video) 1:ready(rewardedVideo) 1:ready(rewardedVideo)");
    // The start arrives in frame 2, where the hook asks for another show. That refusal is only
    // delivered in frame 3, ahead of the finish of "video", which is due there after one show
    // frame.
    Advertisement::Show("video");
    Frames(3);
    // The refused show's notifications come first, as they were caused first; the second listener hears the
    // whole notification in which it was removed, and nothing after.
    EXPECT_EQ(Log(), "2:start(video) 2:start(video) "
                     "3:error(Advertisement.Show('rewardedVideo'): 'video' is still showing) "
                     "3:error(Advertisement.Show('rewardedVideo'): 'video' is still showing) "
                     "3:finish(rewardedVideo,Failed) 3:finish(rewardedVideo,Failed) "
                     "3:finish(video,Finished) 3:ready(video)");

    // A listener that throws is logged; the others still hear of it.
    LogCapture capture;
    recorder->onStart = [] { throw std::runtime_error("listener broke"); };
    // The second recorder was removed in frame 3 and is added again below; without this hook
    // nothing removes it.
    recorder->onFinish = nullptr;
    Advertisement::AddListener(second);
    Advertisement::Show("video");
    Frames(1);
    // Both recorders logged the start, the first one before its hook threw.
    EXPECT_EQ(Log(), "5:start(video) 5:start(video)");
    EXPECT_TRUE(capture.Contains("ads listener OnAdsDidStart: listener broke", LogLevel::Error));
}

TEST_F(AdvertisementTest, MetaDataMergesByCategory) {
    MetaData consent("gdpr");
    consent.Set("consent", "false");
    consent.Set("age", "20");
    Advertisement::SetMetaData(consent);
    MetaData change("gdpr");
    change.Set("consent", "true");
    // The second set holds only "consent", so it replaces that key and leaves "age" at 20.
    Advertisement::SetMetaData(change);
    auto kept = Advertisement::GetMetaData("gdpr");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Get("consent"), "true");
    EXPECT_EQ(kept->Get("age"), "20");
    // A missing key reads as empty text, while a missing category gives no object.
    EXPECT_EQ(kept->Get("none"), "");
    EXPECT_FALSE(Advertisement::GetMetaData("other"));
    EXPECT_THROW(change.Set("", "x"), std::invalid_argument);
}

} // namespace
