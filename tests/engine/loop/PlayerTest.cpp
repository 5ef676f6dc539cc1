#include "engine/app/Application.h"
#include "engine/core/LogCapture.h"
#include "engine/input/Input.h"
#include "engine/loop/Coroutine.h"
#include "engine/loop/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;

namespace {

std::vector<std::string>* g_log = nullptr;

struct Ticker : Behaviour {
    void Start() override { g_log->push_back("Start"); }
    void FixedUpdate() override { g_log->push_back("Fixed"); }
    void Update() override { g_log->push_back("Update"); }
    void LateUpdate() override { g_log->push_back("Late"); }
};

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
        ++calls;
        throw std::runtime_error("boom");
    }
};

struct SelfDestroyer : Behaviour {
    void Update() override {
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
        options.frameDelta = 0.05f;
        options.fixedDelta = 0.02f;
        PlayerFixture::SetUp();
        g_log = &log;
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        g_log = nullptr;
    }
    std::vector<std::string> log;
};

TEST_F(PlayerTest, OneFrameRunsItsPhasesInOrder) {
    GameObject* go = GameObject::Create("t");
    auto* t = go->AddComponent<Ticker>();
    t->StartCoroutine(Waits());
    t->StartCoroutine(FrameWaits());
    t->StartCoroutine(EndWaits());
    player->RunFrame(); // 0.05 s: fixed steps at 0.02 and 0.04
    EXPECT_EQ(log, (std::vector<std::string>{"Start", "Fixed", "afterFixed", "Fixed", "afterFixed", "Update",
                                             "afterUpdate", "Late", "endOfFrame"}));
}

TEST_F(PlayerTest, FixedStepsFollowTheAccumulatedScaledTime) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    std::vector<int> perFrame;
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
    EXPECT_EQ(c->updates, 7);

    Time::SetTimeScale(20.0f); // 1 s of game time a frame
    before = c->fixed;
    player->RunFrame();
    EXPECT_EQ(c->fixed - before, 17) << "at most maximumDeltaTime (1/3 s) of fixed steps a frame";
    before = c->fixed;
    Time::SetTimeScale(1.0f);
    player->RunFrame();
    EXPECT_EQ(c->fixed - before, 2) << "the dropped backlog is not made up later";
}

TEST_F(PlayerTest, AnErrorInAHookIsLoggedAndTheLoopGoesOn) {
    LogCapture capture;
    auto* bad = GameObject::Create("bad")->AddComponent<Thrower>();
    auto* good = GameObject::Create("good")->AddComponent<Counter>();
    player->RunFrames(3);
    EXPECT_EQ(bad->calls, 3) << "a failing Update fails again every frame";
    EXPECT_EQ(good->updates, 3);
    EXPECT_EQ(capture.Count(LogLevel::Error), 3);
    EXPECT_TRUE(capture.Contains("Update of Thrower on 'bad': boom", LogLevel::Error));
}

TEST_F(PlayerTest, AHookThatDestroysItsComponentAndThenFailsIsStillReported) {
    LogCapture capture;
    GameObject* go = GameObject::Create("victim");
    Ref<SelfDestroyer> ref(go->AddComponent<SelfDestroyer>());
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
        if (!spawned) spawned = gameObject()->AddComponent<Counter>();
    }
};

TEST_F(PlayerTest, AComponentAddedDuringUpdateJoinsTheLoopNextFrame) {
    auto* s = GameObject::Create("s")->AddComponent<Spawner>();
    player->RunFrame();
    ASSERT_NE(s->spawned, nullptr);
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
    double before = Time::realtimeSinceStartupAsDouble();
    player->RunFrames(3);
    // Each frame sleeps to its 5 ms slot, so every later frame lasts at least that long.
    EXPECT_GE(Time::unscaledDeltaTime(), 0.004f);
    EXPECT_LE(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
    EXPECT_GE(Time::realtimeSinceStartupAsDouble() - before, 0.012);
}

TEST_F(PlayerTest, RunStopsAtItsLimit) {
    EXPECT_EQ(player->Run({-1, 1.0}), 0);
    EXPECT_EQ(Time::frameCount(), 20) << "1 s of 0.05 s frames";
}

TEST_F(PlayerTest, WorkPostedFromAnotherThreadRunsBeforeUpdate) {
    auto* c = GameObject::Create("c")->AddComponent<Counter>();
    int seenUpdates = -1;
    std::thread worker([&] { player->mainThread().Post([&] { seenUpdates = c->updates; }); });
    worker.join();
    player->RunFrame();
    EXPECT_EQ(seenUpdates, 0);
}

} // namespace
