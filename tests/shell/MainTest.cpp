/*
 * Checks how Main passes ticks, application events and push messages to the callbacks held in
 * Managers, and what it offers to scripts: delayed calls, the frame rate and switches for the
 * audio listener. The recording callbacks turn each call into a line of text, so order and
 * arguments can be compared in one go. Events enter through the player, which runs frames and
 * raises pause, focus and quit, or by calling Main directly, as the push tests do. The callbacks
 * and the push token are static, so SetUp clears them before it builds the scene.
 */
#include "shell/Main.h"
#include "engine/app/PushService.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/LogCapture.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/AsyncOperation.h"
#include "engine/loop/Time.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "support/PlayerFixture.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Game;
using Engine::KeyCode;

namespace {

struct RecordingBehavior : IBehaviorCallback {
    std::vector<std::string> calls;
    std::function<void()> onUpdate;
    void Update(float dt) override {
        // Three decimals hide the rounding noise of float frame times, so the texts can be
        // compared exactly.
        calls.push_back(fmt::format("Update {:.3f}", dt));
        // Runs after the call is recorded, so an update that throws or removes its own callback is
        // still in the list.
        if (onUpdate) onUpdate();
    }
    void FixedUpdate(float dt) override { calls.push_back(fmt::format("FixedUpdate {:.3f}", dt)); }
    void LateUpdate() override { calls.push_back("LateUpdate"); }
    void OnEscape() override { calls.push_back("OnEscape"); }
};

struct RecordingApplication : IApplicationCallback {
    std::vector<std::string> calls;
    std::thread::id tokenThread;
    void OnTokenReceived(Engine::PushService*,
                         const Engine::PushService::TokenReceivedEventArgs& token) override {
        tokenThread = std::this_thread::get_id();
        // Writes the stored token next to the received one, as it is at the moment of the call.
        // That shows whether Main stored it before calling the callback.
        calls.push_back("token " + token.Token + " stored " + GlobalData::PushToken);
    }
    void OnMessageReceived(Engine::PushService*,
                           const Engine::PushService::MessageReceivedEventArgs& e) override {
        calls.push_back("message " + e.MessageId);
    }
    void OnApplicationPause(bool p) override { calls.push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { calls.push_back(f ? "focus" : "blur"); }
    void OnApplicationQuit() override { calls.push_back("quit"); }
};

class MainTest : public PlayerFixture {
protected:
    void SetUp() override {
        options.frameDelta = 0.05f; // two fixed steps of 0.02 s in the first frame
        PlayerFixture::SetUp();
        Managers::BehaviorCallback.reset();
        Managers::ApplicationCallback.reset();
        GlobalData::PushToken.clear();
        root = Engine::GameObject::Create("Main");
        // Placed on Main's own object before the first frame, so that Main's Start can find it.
        listener = root->AddComponent<Engine::AudioListener>();
        main = root->AddComponent<Main>();
    }
    void TearDown() override {
        Managers::BehaviorCallback.reset();
        Managers::ApplicationCallback.reset();
        PlayerFixture::TearDown();
    }
    Engine::GameObject* root = nullptr;
    Engine::AudioListener* listener = nullptr;
    Main* main = nullptr;
};

TEST_F(MainTest, ForwardsTicksAndEscapeToTheBehaviourCallback) {
    auto cb = std::make_shared<RecordingBehavior>();
    Managers::BehaviorCallback = cb;
    Engine::Input::feed().Press(KeyCode::Escape, 1);
    player->RunFrames(2);
    // The first frame has 0.05 s for fixed steps: two of 0.02 s fit and 0.01 s is left. The second
    // frame then has 0.06 s and runs three. Escape is reported between Update and LateUpdate, and
    // only in the frame of the key press.
    EXPECT_EQ(cb->calls,
              (std::vector<std::string>{"FixedUpdate 0.020", "FixedUpdate 0.020", "Update 0.050", "OnEscape",
                                        "LateUpdate", "FixedUpdate 0.020", "FixedUpdate 0.020",
                                        "FixedUpdate 0.020", "Update 0.050", "LateUpdate"}));
}

TEST_F(MainTest, WithNoCallbacksEverythingIsIgnoredButTheTokenIsStored) {
    Engine::LogCapture capture;
    Engine::Input::feed().Press(KeyCode::Escape, 1);
    player->RunFrames(2);
    player->RaisePause(true);
    player->RaiseFocus(true);
    Engine::PushService::MessageReceivedEventArgs message;
    main->OnMessageReceived(nullptr, message);
    // Called on the main thread, so the token is stored at once; no frame runs before the check
    // below.
    main->OnTokenReceived(nullptr, Engine::PushService::TokenReceivedEventArgs{"tok-1"});
    EXPECT_EQ(GlobalData::PushToken, "tok-1");
    EXPECT_EQ(capture.Count(Engine::LogLevel::Error), 0);
}

TEST_F(MainTest, ClearingTheCallbackInItsOwnUpdateHidesEscapeForThatFrame) {
    auto cb = std::make_shared<RecordingBehavior>();
    // Main has to look the callback up again after Update instead of keeping the pointer it
    // started the frame with. The local cb keeps the object alive, so its calls can still be read
    // afterwards.
    cb->onUpdate = [] { Managers::BehaviorCallback.reset(); };
    Managers::BehaviorCallback = cb;
    Engine::Input::feed().Press(KeyCode::Escape, 1);
    player->RunFrame();
    EXPECT_EQ(std::count(cb->calls.begin(), cb->calls.end(), "OnEscape"), 0);
    EXPECT_EQ(std::count(cb->calls.begin(), cb->calls.end(), "LateUpdate"), 0);
}

TEST_F(MainTest, AFailingUpdateIsLoggedEveryFrameAndTheLoopGoesOn) {
    Engine::LogCapture capture;
    auto cb = std::make_shared<RecordingBehavior>();
    cb->onUpdate = [] { throw std::runtime_error("script error"); };
    Managers::BehaviorCallback = cb;
    player->RunFrames(3);
    // One error for each of the three frames: the exception neither removes the callback nor
    // silences later reports.
    EXPECT_EQ(capture.Count(Engine::LogLevel::Error), 3);
    EXPECT_TRUE(capture.Contains("Update of Main on 'Main': script error"));
    EXPECT_EQ(std::count(cb->calls.begin(), cb->calls.end(), "LateUpdate"), 3) << "later ticks still run";
}

TEST_F(MainTest, ApplicationEventsReachTheApplicationCallback) {
    auto cb = std::make_shared<RecordingApplication>();
    Managers::ApplicationCallback = cb;
    player->RaisePause(true);
    player->RaisePause(false);
    player->RaiseFocus(false);
    Engine::PushService::MessageReceivedEventArgs message;
    message.MessageId = "m1";
    main->OnMessageReceived(nullptr, message);
    player->RaiseQuit();
    EXPECT_EQ(cb->calls, (std::vector<std::string>{"pause", "resume", "blur", "message m1", "quit"}));
}

TEST_F(MainTest, APushTokenFromAnotherThreadIsHandledOnTheMainThread) {
    auto cb = std::make_shared<RecordingApplication>();
    Managers::ApplicationCallback = cb;
    player->RunFrame();
    std::thread pushThread(
        [this] { main->OnTokenReceived(nullptr, Engine::PushService::TokenReceivedEventArgs{"tok-2"}); });
    // After the join the other thread is finished, so an empty token below means the work is
    // waiting for the main thread, not that the thread was slow.
    pushThread.join();
    EXPECT_TRUE(GlobalData::PushToken.empty()) << "nothing runs until the main thread takes it";
    player->RunFrame();
    // The text also fixes the order: the token was already in GlobalData when the callback ran.
    EXPECT_EQ(cb->calls, (std::vector<std::string>{"token tok-2 stored tok-2"}));
    EXPECT_EQ(cb->tokenThread, std::this_thread::get_id());
}

TEST_F(MainTest, FpsIsTheCeilingOfTheInverseUnscaledFrameTime) {
    // 1 / 0.021 is about 47.6 and gives 48; 1 / 0.3 is about 3.3 and gives 4. A ceiling is
    // sensitive to rounding: 0.02f lies just below 0.02, so its inverse in double is slightly over
    // 50 and would become 51, while in float it is exactly 50.
    const struct {
        float frameDelta;
        int fps;
    } cases[] = {{0.02f, 50}, {0.021f, 48}, {1.0f / 60.0f, 60}, {0.3f, 4}};
    EXPECT_EQ(main->FPS(), 0) << "before the first frame";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameDelta);
        Engine::PlayerOptions next;
        next.frameDelta = c.frameDelta;
        Restart(next);
        auto* m = Engine::GameObject::Create("Main")->AddComponent<Main>();
        // At half speed the scaled time of a 0.02 s frame is 0.01 s, which would read as 100
        // instead of 50.
        Engine::Time::SetTimeScale(0.5f); // FPS reads the unscaled time
        player->RunFrame();
        EXPECT_EQ(m->FPS(), c.fps);
    }
}

TEST_F(MainTest, YieldAndCallbackWaitsThenCallsOnce) {
    int calls = 0;
    // An empty instruction means waiting for the next frame; the callback is never run inside this
    // call.
    main->YieldAndCallback({}, [&] { ++calls; });
    EXPECT_EQ(calls, 0) << "not immediately";
    player->RunFrame();
    EXPECT_EQ(calls, 1) << "on the next frame";
    player->RunFrames(3);
    EXPECT_EQ(calls, 1);

    int timed = 0;
    // With frames of 0.05 s, two frames reach only 0.10 s and the third reaches 0.15 s, so the
    // call comes in the third frame.
    main->YieldAndCallback(Engine::YieldInstruction::WaitForSeconds(0.12f), [&] { ++timed; });
    player->RunFrames(2);
    EXPECT_EQ(timed, 0);
    player->RunFrame();
    EXPECT_EQ(timed, 1);

    auto request = std::make_shared<Engine::AsyncOperation>();
    int loaded = 0;
    main->YieldAndCallback(Engine::YieldInstruction::WaitFor(request), [&] { ++loaded; });
    player->RunFrames(3);
    EXPECT_EQ(loaded, 0);
    // Completing the request does not run the callback by itself; the next frame notices it.
    request->Complete();
    player->RunFrame();
    EXPECT_EQ(loaded, 1);
    // An empty function is refused right away, while the caller is still on the stack, and not
    // when the wait ends.
    EXPECT_THROW(main->YieldAndCallback({}, nullptr), std::invalid_argument);
}

// Scripts reach these members by name through the type registry, so renaming or unregistering one
// breaks scripts without a compile error.
TEST_F(MainTest, ScriptsSeeItsMembers) {
    const Engine::Reflect::TypeInfo* type = Engine::Reflect::Registry::Find("Game.Main");
    ASSERT_NE(nullptr, type);
    for (const char* name : {"AudioListener", "FPS", "PushTestDone", "enabled"})
        EXPECT_NE(nullptr, type->FindProperty(name)) << name;
    EXPECT_TRUE(type->FindProperty("PushTestDone")->readOnly) << "only the push test's continuation sets it";
    for (const char* name :
         {"StartUpdate", "StartMain", "EnableAudioListener", "DisableAudioListener", "YieldAndCallback"})
        EXPECT_NE(nullptr, type->FindMethod(name)) << name;
}

TEST_F(MainTest, AudioListenerSwitchesIgnoreAMissingListener) {
    main->DisableAudioListener(); // before Start found it
    EXPECT_TRUE(listener->enabled());
    player->RunFrame();
    main->DisableAudioListener();
    EXPECT_FALSE(listener->enabled());
    main->EnableAudioListener();
    EXPECT_TRUE(listener->enabled());
    // Main still holds a reference to the destroyed component. Both switches must see that it is
    // gone and do nothing.
    Engine::Object::DestroyImmediate(listener);
    main->DisableAudioListener();
    main->EnableAudioListener();
    EXPECT_FALSE(main->AudioListener);
}

} // namespace
