// The account bridge end to end: scripts' requests reach the activity by member name, its answers come back
// through the proxy on another thread and reach the script's callback table on the main thread, next frame.
#include "sdk/VexaSDK.h"
#include "engine/app/Application.h"
#include "engine/app/PlatformObject.h"
#include "engine/app/Settings.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"
#include "sdk/VexaDesktopActivity.h"
#include "sdk/VexaSDKAndroidCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Engine;
using Game::VexaDesktopActivity;
using Game::VexaSDK;
using Game::VexaSDKAndroidCallback;

namespace {

// An activity that records what the bridge asks of it and answers nothing by itself.
class RecordingActivity final : public PlatformObject {
public:
    // Members are registered by name, so passing false for withHelp leaves "help" undefined and a
    // request for it becomes a lookup error.
    explicit RecordingActivity(bool withHelp = true) : PlatformObject("RecordingActivity") {
        DefineMethod("Initialize", [this](PlatformArgs& a) -> PlatformValue {
            calls.push_back("Initialize");
            // The first argument has to hold an object, or std::get throws. An object that is not
            // a PlatformProxy would leave proxy null, which is why the tests check it before use.
            // Each further Initialize replaces the proxy kept here.
            proxy =
                std::dynamic_pointer_cast<PlatformProxy>(std::get<std::shared_ptr<PlatformObject>>(a.at(0)));
            return {};
        });
        // A getter rather than a stored value: each read is recorded in calls and returns the flag
        // as it stands at that moment, so a test can both count the reads and flip the answer.
        DefineField("initialized", [this]() -> PlatformValue {
            calls.push_back("initialized");
            return initialized;
        });
        // The lambda copies the pointer, not the text. That holds because the names are string
        // literals, which outlive the loop and the activity.
        for (const char* name : {"autoLogin", "login"})
            DefineMethod(name, [this, name](PlatformArgs&) -> PlatformValue {
                calls.push_back(name);
                return {};
            });
        if (withHelp)
            DefineMethod("help", [this](PlatformArgs&) -> PlatformValue {
                calls.push_back("help");
                return {};
            });
        // The arguments are joined by spaces into one entry, for example "pay p 1 USD n r s {}".
        // An argument that is not a string makes std::get throw, so the record also proves that
        // everything was sent as text.
        DefineMethod("pay", [this](PlatformArgs& a) -> PlatformValue {
            std::string call = "pay";
            for (const PlatformValue& v : a)
                call += " " + std::get<std::string>(v);
            calls.push_back(call);
            return {};
        });
    }
    std::vector<std::string> calls;
    std::shared_ptr<PlatformProxy> proxy;
    bool initialized = false;
};

// CountingFactory is a free function with no object to record into, so its count and its latest
// product are globals. A test that installs it sets the count to zero first.
int g_factoryCalls = 0;
std::shared_ptr<RecordingActivity> g_made;
std::shared_ptr<PlatformObject> CountingFactory() {
    ++g_factoryCalls;
    g_made = std::make_shared<RecordingActivity>();
    return g_made;
}

// Every answer the script's table receives, as "method result", in arrival order.
constexpr const char* kCallbackTable =
    "events = {} "
    "cb = {} "
    "for _, name in ipairs({'initSuccess', 'initFailed', 'loginSuccess', 'loginFailed', "
    "                       'autoLoginSuccess', 'autoLoginFailed', 'paySuccess', 'payFailed'}) do "
    "  cb[name] = function(self, result) events[#events + 1] = name .. ' ' .. result end "
    "end";

// Each test gets a fresh VM with the script globals events and cb, and starts without settings, a
// bridge callback or a current activity. Those three are static state that would otherwise leak
// from one test into the next.
class VexaSDKTest : public LuaFixture {
protected:
    void SetUp() override {
        Settings::Clear();
        VexaSDK::Reset();
        PlatformActivity::Reset();
        // Saved before a test can install its own factory, so that TearDown can put it back.
        desktopFactory = PlatformActivity::factory();
        LuaFixture::SetUp();
        // Needs the running VM, hence after the base SetUp. It defines the globals that Events()
        // and the scripts' Initialize(cb) refer to.
        Run(kCallbackTable);
    }
    void TearDown() override {
        // The proxies hold script tables: they go on the main thread, before the VM.
        VexaSDK::Reset();
        PlatformActivity::Reset();
        PlatformActivity::SetFactory(desktopFactory);
        // The recorded activity keeps its proxy, and through it possibly the script's table, so
        // this global must let go before the VM is torn down as well.
        g_made.reset();
        LuaFixture::TearDown();
        Settings::Clear();
    }
    std::string Events() { return String("return table.concat(events, ' | ')"); }
    // The desktop activity's answers so far are on the queue; the next frame hands them to the script.
    void Answer() {
        // Gives null when the current activity is a RecordingActivity, so this helper is only for
        // tests on the desktop one. A failed ASSERT leaves just this helper; the calling test
        // carries on.
        auto* desktop = dynamic_cast<VexaDesktopActivity*>(PlatformActivity::Current().get());
        ASSERT_NE(desktop, nullptr);
        // The wait is bounded, so an activity that does not become idle fails the test instead of
        // hanging it.
        ASSERT_TRUE(desktop->WaitIdle(std::chrono::seconds(10)));
        player->RunFrame();
    }
    // Must come before VexaSDK.Initialize in a test: an activity that is already current is used
    // as it is, and the factory is not asked for another.
    std::shared_ptr<RecordingActivity> Recording(bool withHelp = true) {
        auto a = std::make_shared<RecordingActivity>(withHelp);
        PlatformActivity::SetCurrent(a);
        return a;
    }

    PlatformActivity::Factory desktopFactory = nullptr;
};

TEST_F(VexaSDKTest, AScriptInitialisesLogsInAndPaysThroughTheDesktopActivity) {
    // Captures from before the first request, so that the search for secrets at the end covers the
    // whole session.
    LogCapture log;
    Run("VexaSDK.Initialize(cb)");
    auto* desktop = dynamic_cast<VexaDesktopActivity*>(PlatformActivity::Current().get());
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(desktop->WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(Events(), "") << "answers wait for the main thread's next pass";
    player->RunFrame();
    EXPECT_EQ(Events(), R"(initSuccess {"code":0})");
    EXPECT_TRUE(Bool("return VexaSDK.IsInitialized()"));

    Run("events = {} VexaSDK.Login()");
    Answer();
    const std::string login = Events();
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The token after the prefix is not known in advance.
    ASSERT_EQ(login.rfind(R"(loginSuccess {"code":0,"uid":"10001","token":")", 0), 0u) << login;
    // The searched text token":" is 8 characters long, so adding 8 lands on the first character of
    // the value, of which 32 are taken.
    const std::string token = login.substr(login.find("token\":\"") + 8, 32);

    Run(R"(events = {} VexaSDK.Pay('gold_100', '6.00', 'USD', 'Gold', 'r7', 's1', '{"card":"4242-SECRET"}'))");
    // Both requests are made before the frame runs, so their answers share one pass with the
    // payment's. Help adds no event; only its log line shows that it arrived.
    Run("VexaSDK.AutoLogin() VexaSDK.Help()");
    Answer();
    const std::string pay = Events();
    EXPECT_EQ(
        pay.rfind(R"(paySuccess {"code":0,"orderId":"D000001","productId":"gold_100"} | autoLoginSuccess)",
                  0),
        0u)
        << pay;
    // Neither the login token nor the extra data given to Pay may reach the log, whatever the
    // level of the entry.
    for (const LogCapture::Entry& e : log.entries()) {
        EXPECT_EQ(e.message.find(token), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find("4242-SECRET"), std::string::npos) << e.message;
    }
    EXPECT_TRUE(log.Contains("VexaDesktopActivity: pay"));
    EXPECT_TRUE(log.Contains("VexaDesktopActivity: help"));
}

TEST_F(VexaSDKTest, AProductIdThatIsNotUtf8IsAnsweredFromThePlatformThread) {
    Run("VexaSDK.Initialize(cb) VexaSDK.Login()");
    Answer();
    // Lua reads \255\254 as the bytes FF and FE, which cannot occur in UTF-8. Each one comes back
    // as U+FFFD, the bytes EF BF BD, so the product id ends in two replacement characters.
    Run("events = {} VexaSDK.Pay('gold\\255\\254', '6.00', 'USD', 'Gold', 'r7', 's1', '')");
    Answer();
    EXPECT_EQ(
        Events(),
        "paySuccess {\"code\":0,\"orderId\":\"D000001\",\"productId\":\"gold\xEF\xBF\xBD\xEF\xBF\xBD\"}");
}

TEST_F(VexaSDKTest, TheDesktopActivityAnswersAsItsSettingsSay) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> settings;
        const char* script;
        const char* events; // after the answers have reached the script
        bool initialized;
    };
    // An answer depends on the state left by the requests before it: after a failed AutoLogin
    // nobody is logged in, so Pay gets code 3, and Login without a successful init gets code 2.
    // "FAIL" in capitals shows that the mode is matched regardless of case.
    const Case cases[] = {
        {"init fails with its text",
         {{"sdk.init", "fail"}, {"sdk.initError", "E1"}},
         "VexaSDK.Initialize(cb)",
         "initFailed E1",
         false},
        {"init never answers", {{"sdk.init", "never"}}, "VexaSDK.Initialize(cb)", "", false},
        {"success texts from settings",
         {{"sdk.initResult", "I"}, {"sdk.loginResult", "L"}, {"sdk.payResult", "P"}},
         "VexaSDK.Initialize(cb) VexaSDK.Login() VexaSDK.Pay('a', 'b', 'c', 'd', 'e', 'f')",
         "initSuccess I | loginSuccess L | paySuccess P",
         true},
        {"login fails, then pay is refused",
         {{"sdk.login", "FAIL"}, {"sdk.loginError", "L!"}},
         "VexaSDK.Initialize(cb) VexaSDK.AutoLogin() VexaSDK.Pay('a', 'b', 'c', 'd', 'e', 'f')",
         R"(initSuccess {"code":0} | autoLoginFailed L! | payFailed {"code":3,"msg":"not logged in"})",
         true},
        {"login before init succeeded",
         {{"sdk.init", "never"}},
         "VexaSDK.Initialize(cb) VexaSDK.Login()",
         R"(loginFailed {"code":2,"msg":"not initialized"})",
         false},
        {"pay fails",
         {{"sdk.pay", "fail"}, {"sdk.loginResult", "L"}},
         "VexaSDK.Initialize(cb) VexaSDK.Login() VexaSDK.Pay('a', 'b', 'c', 'd', 'e', 'f', 'g')",
         R"(initSuccess {"code":0} | loginSuccess L | payFailed {"code":1,"msg":"pay failed"})",
         true},
        {"a delay only postpones",
         {{"sdk.delayMs", "30"}, {"sdk.initResult", "late"}},
         "VexaSDK.Initialize(cb)",
         "initSuccess late",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, bridge and activity are dropped for each case, so a login or an initialised
        // state from the previous case cannot carry over. The VM stays, which is why the script
        // itself empties events.
        Settings::Clear();
        VexaSDK::Reset();
        PlatformActivity::Reset();
        for (const auto& [k, v] : c.settings)
            Settings::Set(k, v);
        Run("events = {} " + std::string(c.script));
        // Also run when no answer is expected: the activity has gone idle and a frame has passed,
        // so an empty list means silence and not just an answer still on its way.
        Answer();
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(Bool("return VexaSDK.IsInitialized()"), c.initialized);
    }
}

TEST_F(VexaSDKTest, BadSettingsAndMissingMembersAreErrorsOfTheRequest) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"unknown mode", "sdk.login", "maybe", "VexaSDK.Login()",
         "sdk.login: 'maybe' is not succeed, fail or never"},
        {"delay out of range", "sdk.delayMs", "60001", "VexaSDK.Login()",
         "sdk.delayMs: 60001 is out of range"},
        {"missing member", "", "", "VexaSDK.Help()", "RecordingActivity has no method help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::Clear();
        VexaSDK::Reset();
        PlatformActivity::Reset();
        // An empty key marks the case without a setting. It runs on a RecordingActivity without
        // help, while the others run on the desktop activity with one bad value.
        if (*c.key) Settings::Set(c.key, c.value);
        if (!*c.key) Recording(false);
        // The failure surfaces as an error in the calling script, not as a callback event. Only a
        // part of the text is compared, so anything added around the message does not matter.
        const std::string error = Error("VexaSDK.Initialize(cb) " + std::string(c.script));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(VexaSDKTest, PayWithEmptyOrAbsentExtraDataSendsBraces) {
    struct Case {
        const char* name;
        const char* extra; // the script's last arguments
        const char* sent;
    };
    const Case cases[] = {
        {"empty string", ", ''", "{}"},
        {"nil", ", nil", "{}"},
        {"left out", "", "{}"},
        {"given", R"(, '{"k":1}')", R"({"k":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VexaSDK::Reset();
        // A new activity for each case keeps calls down to this script's two entries: Initialize
        // at index 0 and pay at index 1. The size is asserted first because index 1 is read next.
        auto activity = Recording();
        Run("VexaSDK.Initialize(cb) VexaSDK.Pay('p', '1', 'USD', 'n', 'r', 's'" + std::string(c.extra) + ")");
        ASSERT_EQ(activity->calls.size(), 2u);
        EXPECT_EQ(activity->calls[1], "pay p 1 USD n r s " + std::string(c.sent));
    }
}

TEST_F(VexaSDKTest, BeforeInitializeNothingTouchesThePlatform) {
    g_factoryCalls = 0;
    PlatformActivity::SetFactory(&CountingFactory);
    // Requests made before Initialize are ignored without an error, and IsInitialized answers
    // false. The factory count below proves that no activity was created for them.
    EXPECT_FALSE(Bool("VexaSDK.AutoLogin() VexaSDK.Login() VexaSDK.Help() "
                      "VexaSDK.Pay('a', 'b', 'c', 'd', 'e', 'f', 'g') return VexaSDK.IsInitialized()"));
    EXPECT_EQ(g_factoryCalls, 0);

    Run("VexaSDK.Initialize(cb)");
    ASSERT_EQ(g_factoryCalls, 1);
    ASSERT_NE(g_made->proxy, nullptr);
    EXPECT_EQ(g_made->proxy->interfaceName(), Application::identifier() + ".ISDKCallback");
    EXPECT_FALSE(Bool("return VexaSDK.IsInitialized()"));
    // Changes only the activity's own flag. The script sees true on its next question because each
    // question reads the field again.
    g_made->initialized = true;
    EXPECT_TRUE(Bool("return VexaSDK.IsInitialized()")) << "the activity's state, never a cached one";
    Run("VexaSDK.Initialize(cb)");
    EXPECT_EQ(g_factoryCalls, 1) << "the platform's current activity stays";
    // The two reads are the two IsInitialized calls after the first Initialize. The one made
    // before it left no entry, and the second Initialize reached the same activity.
    EXPECT_EQ(g_made->calls,
              (std::vector<std::string>{"Initialize", "initialized", "initialized", "Initialize"}));
}

TEST_F(VexaSDKTest, TheiOSWrapperDoesNothing) {
    g_factoryCalls = 0;
    PlatformActivity::SetFactory(&CountingFactory);
    EXPECT_FALSE(
        Bool("local w = VexaiOSWrapper() "
             "w:Initialize(cb) w:AutoLogin() w:Login() w:Help() w:Pay('a', 'b', 'c', 'd', 'e', 'f', '') "
             "return w:IsInitialized()"));
    // Gives anything the wrapper might have posted a chance to run before the queue and the events
    // are found empty.
    player->RunFrames(2);
    EXPECT_EQ(g_factoryCalls, 0);
    EXPECT_EQ(player->mainThread().pending(), 0u);
    EXPECT_EQ(Events(), "");
    EXPECT_FALSE(Bool("return VexaSDK.IsInitialized()")) << "the facade does not pick it";
}

TEST_F(VexaSDKTest, ACallbackTableWithoutOneFunctionFailsThatAnswerOnly) {
    auto activity = Recording();
    // Only loginSuccess is removed, so the answers on either side of it show whether one failing
    // call disturbs its neighbours.
    Run("cb.loginSuccess = nil VexaSDK.Initialize(cb)");
    ASSERT_NE(activity->proxy, nullptr);
    LogCapture log;
    activity->proxy->Invoke("initSuccess", {std::string("a")});
    activity->proxy->Invoke("loginSuccess", {std::string("b")});
    activity->proxy->Invoke("paySuccess", {std::string("c")});
    player->RunFrame();
    EXPECT_TRUE(log.Contains("no such function loginSuccess", LogLevel::Error));
    EXPECT_EQ(Events(), "initSuccess a | paySuccess c");
    // A wrong method name or a missing result is reported to the caller by an exception from
    // Invoke itself, unlike the missing script function, which is only logged when the frame
    // delivers the answer.
    EXPECT_THROW(activity->proxy->Invoke("logout", {std::string("x")}), std::runtime_error);
    EXPECT_THROW(activity->proxy->Invoke("payFailed", {}), std::invalid_argument);
}

TEST_F(VexaSDKTest, TwoAnswersFromAPlatformThreadArriveInOrderInTheNextFrame) {
    auto activity = Recording();
    Run("VexaSDK.Initialize(cb)");
    std::shared_ptr<PlatformProxy> proxy = activity->proxy;
    ASSERT_NE(proxy, nullptr);
    player->RunFrame();
    std::thread platform([proxy] {
        proxy->Invoke("loginFailed", {std::string("first")});
        proxy->Invoke("paySuccess", {std::string("second")});
    });
    // After the join both answers have been sent, so the empty list that follows shows that they
    // are waiting for a frame and were not run on the platform's thread.
    platform.join();
    EXPECT_EQ(Events(), "");
    player->RunFrame();
    EXPECT_EQ(Events(), "loginFailed first | paySuccess second");
    player->RunFrame();
    EXPECT_EQ(Events(), "loginFailed first | paySuccess second") << "each once";

    // A proxy without a callback drops what the platform sends.
    Run("VexaSDK.Initialize(nil)");
    // Initialize(nil) gave the activity a new proxy, and the capture copies that one on the main
    // thread. An empty queue afterwards means the answer was dropped before it was posted.
    std::thread silent([p = activity->proxy] { p->Invoke("initSuccess", {std::string("x")}); });
    silent.join();
    EXPECT_EQ(player->mainThread().pending(), 0u);
}

TEST_F(VexaSDKTest, AProxyReleasedOnThePlatformThreadLetsGoOfItsCallbackOnTheMainThread) {
    auto activity = Recording();
    Run("VexaSDK.Initialize(cb)");
    // Moved out rather than copied, so the activity no longer shares the proxy. Once the bridge is
    // reset as well, the thread's copy is the last.
    std::shared_ptr<PlatformProxy> proxy = std::move(activity->proxy);
    VexaSDK::Reset(); // the platform's thread now holds the only reference
    // The lambda must be mutable, since reset() changes its captured pointer. That reset destroys
    // the proxy on this thread, while the script table it holds may only be released on the main
    // one.
    std::thread platform([p = std::move(proxy)]() mutable {
        p->Invoke("initSuccess", {std::string("last")});
        p.reset();
    });
    platform.join();
    // The answer was queued before the hand-over, so the table is still there when the frame
    // delivers "last".
    EXPECT_EQ(player->mainThread().pending(), 2u) << "the answer and the hand-over of the callback";
    player->RunFrame();
    EXPECT_EQ(Events(), "initSuccess last");
}

} // namespace
