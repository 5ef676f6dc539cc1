/*
 * Steps a player frame by frame and checks the order of its phases, the fixed-step arithmetic, the
 * clocks, error handling, application events and the player's own lifetime. Small behaviours and
 * coroutines record what was called, in counters or in a shared log, and the tests compare the
 * record after a known number of frames. With 0.05 s frames over 0.02 s steps, the expected step
 * counts can be worked out by hand. The lifetime tests do without the fixture, because it keeps a
 * player of its own and only one may exist at a time.
 */
#include "engine/app/Application.h"
#include "engine/core/LogCapture.h"
#include "engine/input/Input.h"
#include "engine/loop/Coroutine.h"
#include "engine/loop/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Engine;

namespace {

// Set to the fixture's log in SetUp. The hooks and coroutines below use it without a null check,
// so they may run only between SetUp and the end of TearDown.
std::vector<std::string>* g_log = nullptr;

struct Ticker : Behaviour {
    void Start() override { g_log->push_back("Start"); }
    void FixedUpdate() override { g_log->push_back("Fixed"); }
    void Update() override { g_log->push_back("Update"); }
    void LateUpdate() override { g_log->push_back("Late"); }
};

// Loops for ever and records one entry per resume, so the number of entries tells how often the
// wait came due. It ends only when its owner goes.
Coroutine Waits() {
    for (;;) {
        co_await YieldInstruction::WaitForFixedUpdate();
        g_log->push_back("afterFixed");
    }
}
Coroutine FrameWaits() {
    for (;;) {
        co_await YieldInstruction::NextFrame();
        g_log->push_back("afterUpdate");
    }
}
Coroutine EndWaits() {
    for (;;) {
        co_await YieldInstruction::WaitForEndOfFrame();
        g_log->push_back("endOfFrame");
    }
}

struct Thrower : Behaviour {
    int calls = 0;
    void Update() override {
        // Counted before the throw, so the number shows how often the hook was entered.
        ++calls;
        throw std::runtime_error("boom");
    }
};

struct SelfDestroyer : Behaviour {
    void Update() override {
        // The object is gone after this line, so the throw below must not touch any member. The
        // player, for its part, must report the error without the component.
        Object::DestroyImmediate(this);
        throw std::runtime_error("after destroying itself");
    }
};

struct Counter : Behaviour {
    int updates = 0, fixed = 0;
    std::vector<float> fixedDeltas;
    void Update() override { ++updates; }
    void FixedUpdate() override {
        ++fixed;
        // Records the delta as seen from inside a fixed step, where it has to be the step length
        // and not the frame's.
        fixedDeltas.push_back(Time::deltaTime());
    }
};

struct AppListener : Behaviour {
    std::vector<std::string> seen;
    void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { seen.push_back("quit"); }
};

class PlayerTest : public PlayerFixture {
protected:
    void SetUp() override {
        // The options must be in place before the base SetUp, which brings up the player with
        // them.
        options.frameDelta = 0.05f;
        options.fixedDelta = 0.02f;
        PlayerFixture::SetUp();
        g_log = &log;
    }
    void TearDown() override {
        // The base goes first: hooks or coroutines that still run while the scene is torn down
        // find the log in place.
        PlayerFixture::TearDown();
        g_log = nullptr;
    }
    std::vector<std::string> log;
};

TEST_F(PlayerTest, OneFrameRunsItsPhasesInOrder) {
    GameObject* go = GameObject::Create("t");
    auto* t = go->AddComponent<Ticker>();
    // All three start before the first frame and stop at their first wait, so they add nothing to
    // the log until the frame reaches their wait points. The fixed wait resumes once after each of
    // the two steps, the frame wait between Update and LateUpdate, and the last at the very end.
    StartCoroutine(*t, Waits());
    StartCoroutine(*t, FrameWaits());
    StartCoroutine(*t, EndWaits());
    player->RunFrame(); // 0.05 s: fixed steps at 0.02 and 0.04
    EXPECT_EQ(log, (std::vector<std::string>{"Start", "Fixed", "afterFixed", "Fixed", "afterFixed", "Update",
                                             "afterUpdate", "Late", "endOfFrame"}));
}

TEST_F(PlayerTest, FixedStepsFollowTheAccumulatedScaledTime) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    std::vector<int> perFrame;
    // The remainder carries over: 0.05 s gives 2 steps and leaves 0.01 s, the next frame has 0.06
    // s and gives 3, and then the pattern repeats. Ten steps make up the 0.2 s checked below.
    for (int i = 0; i < 4; ++i) {
        int before = c->fixed;
        player->RunFrame();
        perFrame.push_back(c->fixed - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{2, 3, 2, 3})) << "0.05 s frames over a 0.02 s step";
    for (float d : c->fixedDeltas)
        EXPECT_FLOAT_EQ(d, 0.02f) << "deltaTime inside a fixed step is the step";
    EXPECT_NEAR(Time::time(), 0.2f, 1e-5);
    EXPECT_EQ(Time::frameCount(), 4);

    Time::SetTimeScale(0.0f);
    int before = c->fixed;
    player->RunFrames(3);
    EXPECT_EQ(c->fixed, before) << "a stopped clock runs no fixed steps";
    EXPECT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.05f);
    // Update still runs while the clock is stopped: four frames before and three after make seven.
    EXPECT_EQ(c->updates, 7);

    Time::SetTimeScale(20.0f); // 1 s of game time a frame
    before = c->fixed;
    player->RunFrame();
    // One second is cut to 1/3 s, and 0.333 / 0.02 is 16.7, so 16 whole steps.
    EXPECT_EQ(c->fixed - before, 16) << "at most maximumDeltaTime (1/3 s) of 0.02 s steps a frame";
    before = c->fixed;
    Time::SetTimeScale(1.0f);
    player->RunFrame();
    // A 0.05 s frame that starts with nothing owed gives 2 steps; the roughly 0.68 s not simulated
    // above would have added dozens.
    EXPECT_EQ(c->fixed - before, 2) << "the dropped backlog is not made up later";
}

// The maximum delta alone cannot bound a frame when it is huge and the step is tiny. The fixed
// count per frame is the second bound, and the frame must still reach Update after hitting it.
TEST_F(PlayerTest, AHugeMaximumOverATinyStepRunsAFrameOfBoundedSteps) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    // 0.05 s over 1e-9 s steps is 5e7 steps, and the maximum allows 1e39 of them.
    Time::SetMaximumDeltaTime(1e30f);
    Time::SetFixedDeltaTime(1e-9f);
    player->RunFrame();
    EXPECT_EQ(c->fixed, Player::kMaxFixedStepsPerFrame);
    EXPECT_EQ(c->updates, 1);
}

TEST_F(PlayerTest, AnErrorInAHookIsLoggedAndTheLoopGoesOn) {
    LogCapture capture;
    auto* bad = GameObject::Create("bad")->AddComponent<Thrower>();
    auto* good = GameObject::Create("good")->AddComponent<Counter>();
    player->RunFrames(3);
    EXPECT_EQ(bad->calls, 3) << "a failing Update fails again every frame";
    EXPECT_EQ(good->updates, 3);
    // One error for each failing call, and none from the healthy component.
    EXPECT_EQ(capture.Count(LogLevel::Error), 3);
    EXPECT_TRUE(capture.Contains("Update of Thrower on 'bad': boom", LogLevel::Error));
}

TEST_F(PlayerTest, AHookThatDestroysItsComponentAndThenFailsIsStillReported) {
    LogCapture capture;
    GameObject* go = GameObject::Create("victim");
    Ref<SelfDestroyer> ref(go->AddComponent<SelfDestroyer>());
    // Two frames but one error: the component is gone after the first. The message can still give
    // the type, while the object's name is replaced by a note.
    player->RunFrames(2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(capture.Count(LogLevel::Error), 1);
    EXPECT_TRUE(capture.Contains(
        "Update of SelfDestroyer (a component destroyed during the call): after destroying itself"));
}

TEST_F(PlayerTest, DisabledAndDestroyedComponentsLeaveTheLoop) {
    GameObject* go = GameObject::Create("c");
    auto* c = go->AddComponent<Counter>();
    player->RunFrame();
    // The count stays at 1 over this frame and goes on from there once the component is enabled
    // again.
    c->SetEnabled(false);
    player->RunFrame();
    EXPECT_EQ(c->updates, 1);
    c->SetEnabled(true);
    player->RunFrame();
    EXPECT_EQ(c->updates, 2);
    Ref<Counter> ref(c);
    Object::DestroyImmediate(go);
    player->RunFrame();
    EXPECT_FALSE(ref);
}

struct Spawner : Behaviour {
    Counter* spawned = nullptr;
    void Update() override {
        // The check makes this happen once, so the second frame measures the same component.
        if (!spawned) spawned = gameObject()->AddComponent<Counter>();
    }
};

TEST_F(PlayerTest, AComponentAddedDuringUpdateJoinsTheLoopNextFrame) {
    auto* s = GameObject::Create("s")->AddComponent<Spawner>();
    player->RunFrame();
    ASSERT_NE(s->spawned, nullptr);
    // Neither hook may run in the frame that adds the component; in the second frame it updates
    // once, like the others.
    EXPECT_EQ(s->spawned->updates, 0);
    EXPECT_EQ(s->spawned->fixed, 0);
    player->RunFrame();
    EXPECT_EQ(s->spawned->updates, 1);
}

TEST_F(PlayerTest, ApplicationEventsReachLiveComponentsAndRunStopsOnQuit) {
    auto* a = GameObject::Create("a")->AddComponent<AppListener>();
    auto* disabled = GameObject::Create("b")->AddComponent<AppListener>();
    disabled->SetEnabled(false);
    player->RaisePause(true);
    player->RaiseFocus(false);
    EXPECT_TRUE(Application::isPaused());
    // Queued ahead of the run: exit code 3, to arrive in frame 2. The limit of 10 frames only
    // stops the test from hanging if the quit is missed.
    Input::feed().Quit(3, 2);
    int code = player->Run({10, -1});
    EXPECT_EQ(code, 3);
    EXPECT_EQ(Time::frameCount(), 2) << "the quit requested in frame 2 ends the run after it";
    EXPECT_EQ(a->seen, (std::vector<std::string>{"pause", "blur", "quit"}));
    EXPECT_TRUE(disabled->seen.empty());
}

TEST_F(PlayerTest, RealTimeFramesTakeTheWallClockAndKeepToTheFrameRate) {
    Restart({.deterministic = false, .targetFrameRate = 200});
    player->RunFrame(); // the first frame has the nominal length
    // Taken after the first frame, so that only paced frames are measured. Three slots of 5 ms are
    // 15 ms, and the 12 ms asked for below leaves room for timer error.
    double before = Time::realtimeSinceStartupAsDouble();
    player->RunFrames(3);
    // Each frame sleeps to its 5 ms slot, so every later frame lasts at least that long.
    EXPECT_GE(Time::unscaledDeltaTime(), 0.004f);
    EXPECT_GE(Time::realtimeSinceStartupAsDouble() - before, 0.012);
}

TEST_F(PlayerTest, RunStopsAtItsLimit) {
    // The -1 leaves the frame count unlimited, so time alone ends the run, with exit code 0
    // because nobody asked to quit.
    EXPECT_EQ(player->Run({-1, 1.0}), 0);
    EXPECT_EQ(Time::frameCount(), 20) << "1 s of 0.05 s frames";
}

// The worker runs while frames run; the queue hands its work over in order, each item before an Update.
TEST_F(PlayerTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadBeforeUpdate) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    constexpr int ITEMS = 200;
    std::vector<int> ran;
    bool onMainThread = true;
    std::thread::id main = std::this_thread::get_id();
    // The queue is captured as a pointer of the worker's own, the rest by reference. The list and
    // the flag need no lock, because the posted lambdas touch them and those run on the main
    // thread inside RunFrame.
    std::thread worker([&, queue = player->mainThreadQueue()] {
        for (int i = 0; i < ITEMS; ++i)
            queue->Post([&, i] {
                ran.push_back(i);
                onMainThread = onMainThread && std::this_thread::get_id() == main;
                // The frame counter has already moved on when the queue drains: in frame 5 the
                // component has had 4 updates.
                EXPECT_EQ(c->updates, Time::frameCount() - 1) << "drained before this frame's Update";
            });
    });
    // Bounded: the worker posts a finite amount; each frame takes all that arrived.
    for (int frame = 0; frame < 1'000'000 && ran.size() < ITEMS; ++frame) {
        player->RunFrame();
        std::this_thread::yield();
    }
    worker.join();
    // One more pass after the worker has ended: work run twice would push the size past 200, and
    // work that arrived late still gets its turn.
    player->RunFrame();
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(ITEMS));
    for (int i = 0; i < ITEMS; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onMainThread);
}

TEST(PlayerLifetime, AQueueOutlivesItsPlayerAndDropsLatePosts) {
    std::shared_ptr<MainThreadQueue> queue;
    int ran = 0;
    {
        Player player;
        // Shares ownership, so the queue object remains valid after the player's scope ends.
        queue = player.mainThreadQueue();
        EXPECT_TRUE(queue->Post([&] { ++ran; }));
        player.RunFrame();
        EXPECT_EQ(ran, 1);
        // Accepted, but no frame follows before the player goes. The count staying at 1 shows that
        // pending work is dropped, not run, during destruction.
        EXPECT_TRUE(queue->Post([&] { ++ran; })) << "pending when the player goes";
    }
    EXPECT_TRUE(queue->closed());
    EXPECT_FALSE(queue->Post([&] { ++ran; }));
    Player next;
    next.RunFrame();
    EXPECT_EQ(ran, 1) << "nothing posted to the old player reaches the new one";
}

TEST(PlayerLifetime, RejectedOptionsLeaveNoCurrentPlayer) {
    struct Case {
        const char* name;
        PlayerOptions options;
    };
    const Case cases[] = {
        {"frame delta 0", {.frameDelta = 0.0f}},
        {"negative frame delta", {.frameDelta = -1.0f}},
        {"frame delta NaN", {.frameDelta = std::numeric_limits<float>::quiet_NaN()}},
        {"fixed delta 0", {.fixedDelta = 0.0f}},
        {"fixed delta infinite", {.fixedDelta = std::numeric_limits<float>::infinity()}},
        {"negative frame rate", {.targetFrameRate = -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor throws, so no destructor will run to clean up after it; it must not
        // leave itself registered as the current player.
        EXPECT_THROW(Player{c.options}, std::invalid_argument);
        EXPECT_EQ(Player::Current(), nullptr);
        // Built in the same iteration to prove that the failed attempt blocks nothing. It ends
        // with the iteration, so the next case starts without a player.
        Player good;
        EXPECT_EQ(Player::Current(), &good) << "the next player starts";
    }
    Player first;
    EXPECT_THROW(Player{}, std::logic_error) << "one at a time";
    EXPECT_EQ(Player::Current(), &first);
}

// A service that, at a given frame hook, removes or adds services.
struct Service : IPlayerService {
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onFrameEnd;
    void FrameEnd() override {
        log->push_back(name);
        // Emptied before it is called, so the action happens once, and the function being run is a
        // temporary that does not depend on the member.
        if (onFrameEnd) std::exchange(onFrameEnd, nullptr)();
    }
};

TEST_F(PlayerTest, ServicesMayBeAddedAndRemovedFromInsideAPhase) {
    Service a, b, c, d;
    for (auto [s, n] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}}) {
        s->log = &log;
        s->name = n;
    }
    player->AddService(&a);
    player->AddService(&b);
    player->AddService(&c);
    // Changes the list while the player is walking it. Having removed itself and b, the walk must
    // go on with c, neither skipping it nor calling b; d waits until the next frame, after c.
    a.onFrameEnd = [&] {
        player->RemoveService(&a); // itself
        player->RemoveService(&b); // the next one
        player->AddService(&d);    // joins next frame
    };
    player->RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    log.clear();
    player->RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d"}));
}

TEST_F(PlayerTest, OnlyGameTimeIsCappedForASlowFrame) {
    // At 0.5 s a frame is longer than the 1/3 s maximum, so the scaled and unscaled clocks drift
    // apart in a single frame.
    Restart({.frameDelta = 0.5f});
    player->RunFrame();
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.5f) << "how long the frame really took";
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::maximumDeltaTime());
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.5f);
    EXPECT_NEAR(Time::time(), 1.0 / 3.0, 1e-6);
}

TEST_F(PlayerTest, RunFrameFromInsideAFrameIsRefused) {
    struct Reenters : Behaviour {
        bool refused = false;
        void Update() override {
            try {
                // Caught here and not left to the loop, which would only log it. The frame count
                // of 1 shows that the refused call did not count as a frame, and that the outer
                // one finished.
                Player::Current()->RunFrame();
            } catch (const std::logic_error&) {
                refused = true;
            }
        }
    };
    auto* r = GameObject::Create("r")->AddComponent<Reenters>();
    player->RunFrame();
    EXPECT_TRUE(r->refused);
    EXPECT_EQ(Time::frameCount(), 1);
}

} // namespace
