// The main-thread hand-over queue: the order of one pass, what waits for the next, delays by game time.
#include "engine/loop/MainThreadQueue.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace Engine;

namespace {

// The tests append names to the list from inside queued work, so its contents are the order in
// which the queue ran things.
class MainThreadQueueTest : public PlayerFixture {
protected:
    MainThreadQueue& queue() { return player->mainThread(); }
    std::vector<std::string> ran;
};

// A pass takes the work that was there when it began. If it also took what its own items post, an
// item that posts itself again would keep the frame from ending.
TEST_F(MainThreadQueueTest, WorkPostedWhileAPassRunsWaitsForTheNextFrame) {
    queue().Post([&] {
        ran.push_back("first");
        queue().Post([&] { ran.push_back("posted by first"); });
        // Even with a delay of 0 this waits for the next pass, and there it comes after the
        // immediate item.
        queue().PostDelayed([&] { ran.push_back("delayed 0 by first"); }, 0.0);
    });
    queue().Post([&] { ran.push_back("second"); });
    player->RunFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    player->RunFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first", "delayed 0 by first"}));
}

// Times count from the frame run just before posting. At 1/60 s a frame, a 0.02 s delay is short
// after one frame (0.017 s) and due after two (0.033 s). At scale 0.5, seven frames are 0.058 s of
// game time but 0.117 s unscaled, so a queue using the unscaled clock would already have run the
// 0.1 s item at the first check; thirteen frames give 0.108 s.
TEST_F(MainThreadQueueTest, DelayedItemsRunAfterTheImmediateOnesByGameTime) {
    struct Case {
        const char* name;
        std::vector<double> delays;   // posted in this order, item i named "d<i>"
        float timeScale;              // game time per unscaled second
        std::vector<int> framesToRun; // frames between the checks
        std::vector<std::vector<std::string>> expected;
    };
    // 60 frames a second: a frame is 1/60 s of unscaled time.
    const Case cases[] = {
        {"due order, not posting order",
         {0.05, 0.02, 0.02},
         1.0f,
         {1, 1, 3},
         {{"now"}, {"now", "d1", "d2"}, {"now", "d1", "d2", "d0"}}},
        {"no delay runs in the next pass, after the immediate",
         {0.0, -1.0},
         1.0f,
         {1},
         {{"now", "d0", "d1"}}},
        {"game time, not unscaled time", {0.1}, 0.5f, {7, 6}, {{"now"}, {"now", "d0"}}},
        {"a paused game never comes due", {0.01}, 0.0f, {10}, {{"now"}}},
        {"an infinite delay never comes due",
         {std::numeric_limits<double>::infinity()},
         1.0f,
         {10},
         {{"now"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({});
        ran.clear();
        Time::SetTimeScale(c.timeScale);
        player->RunFrame(); // the clock runs from here
        for (std::size_t i = 0; i < c.delays.size(); ++i)
            queue().PostDelayed([this, i] { ran.push_back("d" + std::to_string(i)); }, c.delays[i]);
        // Posted last, yet expected first, since immediate work goes before delayed work in a
        // pass.
        queue().Post([&] { ran.push_back("now"); });
        for (std::size_t k = 0; k < c.framesToRun.size(); ++k) {
            player->RunFrames(c.framesToRun[k]);
            EXPECT_EQ(ran, c.expected[k]) << "after check " << k;
        }
        Time::SetTimeScale(1.0f);
    }
}

TEST_F(MainThreadQueueTest, AThreadPostsDelayedWorkAgainstTheLastPassTime) {
    player->RunFrames(6); // game time 0.1 s
    // The worker holds the queue itself rather than reaching it through the player. The list needs
    // no lock: the worker only posts, and the lambdas run on the main thread.
    std::thread worker([q = player->mainThreadQueue(), this] {
        q->PostDelayed([this] { ran.push_back("late"); }, 0.05);
        q->Post([this] { ran.push_back("now"); });
    });
    worker.join();
    player->RunFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
    // The item is due at 0.1 + 0.05 = 0.15 s; ten frames in all bring game time to about 0.167 s.
    player->RunFrames(3); // 0.15 s: the last pass before the post was at 0.1 s
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "late"}));
}

TEST_F(MainThreadQueueTest, ClosingDropsDelayedWorkAndRefusesMore) {
    int ran = 0;
    // With no delay this would run in the very next pass, so a count of 0 at the end shows that
    // closing dropped it.
    queue().PostDelayed([&] { ++ran; }, 0.0);
    EXPECT_EQ(queue().pendingDelayed(), 1u);
    queue().Close();
    EXPECT_EQ(queue().pendingDelayed(), 0u);
    EXPECT_FALSE(queue().PostDelayed([&] { ++ran; }, 0.0));
    // Kept in a named function so that the test can see whether a refusal leaves it intact for the
    // caller.
    std::function<void()> kept = [&] { ++ran; };
    EXPECT_FALSE(queue().TryPost(kept));
    EXPECT_TRUE(kept) << "a refused post hands the work back";
    player->RunFrame();
    EXPECT_EQ(ran, 0);
}

} // namespace
