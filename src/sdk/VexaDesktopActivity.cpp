/*
 * Plays the account SDK on the desktop, with outcomes chosen by settings. Initialize, the two
 * logins and pay read their settings on the calling thread, where a bad value can still be thrown
 * to the caller, then queue a job. One worker thread runs the jobs by due time and answers through
 * the latest proxy. _mutex guards the proxy, the job list and the stop and busy flags, and is
 * released while an answer runs. A login needs a successful Initialize before it and a payment
 * needs a login, otherwise the answer is a failure.
 */
#include "sdk/VexaDesktopActivity.h"

#include "engine/app/Settings.h"
#include "engine/core/Debug.h"
#include "sdk/VexaSDKAndroidCallback.h"

#include <algorithm>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace Game {

namespace {

// The desktop is the platform here: the bridge's activity is ours unless something else was made current.
[[maybe_unused]] const bool kRegistered =
    (Engine::PlatformActivity::SetFactory(
         []() -> std::shared_ptr<Engine::PlatformObject> { return std::make_shared<VexaDesktopActivity>(); }),
     true);

// Four 32-bit draws make 32 hex digits. The cast comes before the shift because shifting a 32-bit
// value by 32 is undefined; the padding keeps the length fixed, so 0x1f prints as
// 000000000000001f.
std::string NewToken() {
    std::random_device rd;
    return fmt::format("{:016x}{:016x}", (std::uint64_t{rd()} << 32) | rd(),
                       (std::uint64_t{rd()} << 32) | rd());
}

// The product as a JSON string. A script's product id is any bytes: what is not UTF-8 becomes U+FFFD
// rather than an exception on the answering thread, where nothing could catch it.
std::string ProductIdJson(const std::string& productId) {
    return nlohmann::json(productId).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

VexaDesktopActivity::VexaDesktopActivity() : PlatformObject("VexaDesktopActivity") {
    DefineMethod("Initialize", [this](Engine::PlatformArgs& args) -> Engine::PlatformValue {
        // No argument, an argument of another kind and an object that is no proxy all end as a
        // null proxy, and so in the same exception below.
        auto* object =
            args.empty() ? nullptr : std::get_if<std::shared_ptr<Engine::PlatformObject>>(&args[0]);
        auto proxy = object ? std::dynamic_pointer_cast<Engine::PlatformProxy>(*object) : nullptr;
        const std::string wanted = VexaSDKAndroidCallback::InterfaceName();
        if (!proxy || proxy->interfaceName() != wanted)
            throw std::invalid_argument("VexaDesktopActivity.Initialize: the callback is no " + wanted);
        // Read before anything changes, so a bad sdk.init value throws with the old proxy and
        // flags intact.
        const Mode mode = ReadMode("sdk.init");
        Engine::Debug::Log("VexaDesktopActivity: initialise");
        {
            std::lock_guard lock(_mutex);
            _proxy = std::move(proxy);
        }
        // A repeated Initialize starts over: logins are answered with code 2 until an init job
        // succeeds, and payments with code 3 until a new login.
        _initialized = false;
        _loggedIn = false;
        Schedule(mode, [this, mode] {
            if (mode == Mode::Succeed) {
                // Set before the answer goes out, so a callback that asks IsInitialized already
                // sees true.
                _initialized = true;
                Respond("initSuccess", Engine::Settings::GetString("sdk.initResult", R"({"code":0})"));
            } else {
                Respond("initFailed",
                        Engine::Settings::GetString("sdk.initError", R"({"code":1,"msg":"init failed"})"));
            }
        });
        return {};
    });
    DefineField("initialized", [this]() -> Engine::PlatformValue { return _initialized.load(); });
    DefineMethod("autoLogin", [this](Engine::PlatformArgs&) -> Engine::PlatformValue {
        Login("autoLoginSuccess", "autoLoginFailed");
        return {};
    });
    DefineMethod("login", [this](Engine::PlatformArgs&) -> Engine::PlatformValue {
        Login("loginSuccess", "loginFailed");
        return {};
    });
    DefineMethod("pay", [this](Engine::PlatformArgs& args) -> Engine::PlatformValue {
        // Covers the seven strings VexaAndroidWrapper::Pay sends, though only the first is used
        // later.
        for (std::size_t i = 0; i < 7; ++i)
            Engine::PlatformString(args, i, "VexaDesktopActivity.pay");
        const std::string productId = std::get<std::string>(args[0]);
        const Mode mode = ReadMode("sdk.pay");
        const std::string success = Engine::Settings::GetString("sdk.payResult", "");
        const std::string failure =
            Engine::Settings::GetString("sdk.payError", R"({"code":1,"msg":"pay failed"})");
        Engine::Debug::Log("VexaDesktopActivity: pay");
        // The login state is tested when the job runs, not when pay is called. A login queued just
        // before with the same delay therefore counts, and without a login code 3 wins even in
        // fail mode.
        Schedule(mode, [this, mode, productId, success, failure] {
            if (!_loggedIn) {
                Respond("payFailed", R"({"code":3,"msg":"not logged in"})");
            } else if (mode == Mode::Succeed) {
                // Counts successful payments, also when a configured result hides the number.
                // Order 7 is written as D000007.
                const std::uint64_t order = ++_orders;
                Respond("paySuccess", !success.empty()
                                          ? success
                                          : fmt::format(R"({{"code":0,"orderId":"D{:06}","productId":{}}})",
                                                        order, ProductIdJson(productId)));
            } else {
                Respond("payFailed", failure);
            }
        });
        return {};
    });
    DefineMethod("help", [](Engine::PlatformArgs&) -> Engine::PlatformValue {
        Engine::Debug::Log("VexaDesktopActivity: help");
        return {};
    });
    // Started last: if an earlier step threw with the thread already running, destroying the
    // joinable std::thread would terminate the process.
    _worker = std::thread([this] { Run(); });
}

// An answer already running is finished before join returns; jobs still queued are dropped.
// Setting _stop under the lock keeps the worker from missing the wake-up between its check and its
// wait.
VexaDesktopActivity::~VexaDesktopActivity() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _worker.join();
}

// Case is ignored, so "FAIL" gives Fail, and an unset key means succeed. The unsigned char
// parameter matters because tolower is undefined for negative char values.
VexaDesktopActivity::Mode VexaDesktopActivity::ReadMode(const char* key) {
    const std::string v = Engine::Settings::GetString(key, "succeed");
    std::string lower(v);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == "succeed") return Mode::Succeed;
    if (lower == "fail") return Mode::Fail;
    if (lower == "never") return Mode::Never;
    throw std::invalid_argument(fmt::format("{}: '{}' is not succeed, fail or never", key, v.substr(0, 32)));
}

std::chrono::milliseconds VexaDesktopActivity::ReadDelay() {
    const long long ms = Engine::Settings::GetInt("sdk.delayMs", 0);
    if (ms < 0 || ms > 60000)
        throw std::invalid_argument(fmt::format("sdk.delayMs: {} is out of range 0 to 60000", ms));
    return std::chrono::milliseconds(ms);
}

// Returns a shared copy, so the proxy outlives the call made on it even if Initialize replaces it
// meanwhile.
std::shared_ptr<Engine::PlatformProxy> VexaDesktopActivity::Proxy() const {
    std::lock_guard lock(_mutex);
    return _proxy;
}

void VexaDesktopActivity::Login(const char* success, const char* failure) {
    const Mode mode = ReadMode("sdk.login");
    const std::string result = Engine::Settings::GetString("sdk.loginResult", "");
    const std::string error =
        Engine::Settings::GetString("sdk.loginError", R"({"code":1,"msg":"login failed"})");
    Engine::Debug::Log(fmt::format("VexaDesktopActivity: {}", success[0] == 'a' ? "autoLogin" : "login"));
    // The job keeps success and failure as plain pointers, so callers must pass strings that
    // outlive it; both pass literals.
    Schedule(mode, [this, mode, success, failure, result, error] {
        if (!_initialized) {
            Respond(failure, R"({"code":2,"msg":"not initialized"})");
        } else if (mode == Mode::Succeed) {
            _loggedIn = true;
            Respond(success,
                    !result.empty() ? result : R"({"code":0,"uid":"10001","token":")" + NewToken() + "\"}");
        } else {
            // A failed login also ends an earlier session, so the next payment gets code 3.
            _loggedIn = false;
            Respond(failure, error);
        }
    });
}

void VexaDesktopActivity::Schedule(Mode mode, std::function<void()> answer) {
    // Read before the Never check, so a bad sdk.delayMs is raised in every mode.
    const auto delay = ReadDelay();
    if (mode == Mode::Never) return;
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back({std::chrono::steady_clock::now() + delay, _order++, std::move(answer)});
    }
    _wake.notify_all();
}

void VexaDesktopActivity::Respond(const char* method, const std::string& text) {
    // The proxy made current by the latest Initialize answers; errors stay on this thread.
    if (auto proxy = Proxy()) {
        // An exception leaving the worker's thread function would terminate the process.
        try {
            proxy->Invoke(method, {text});
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("VexaDesktopActivity: ") + e.what());
        }
    }
}

void VexaDesktopActivity::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (_stop) return;
        if (_jobs.empty()) {
            _busy = false;
            _idle.notify_all();
            // No predicate is needed: after any wake-up, even a spurious one, the loop checks
            // _stop and _jobs again.
            _wake.wait(lock);
            continue;
        }
        // Earliest due time first, then the order of posting: of two jobs due together, number 3
        // runs before number 4.
        auto next = std::min_element(_jobs.begin(), _jobs.end(), [](const Job& a, const Job& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        if (next->due > std::chrono::steady_clock::now()) {
            // A newly posted job also ends this wait, so one that is due sooner gets picked.
            _wake.wait_until(lock, next->due);
            continue;
        }
        std::function<void()> answer = std::move(next->answer);
        _jobs.erase(next);
        // Set before unlocking; otherwise WaitIdle could find the list empty while the answer is
        // still running.
        _busy = true;
        // The answer calls Proxy(), which takes this same non-recursive mutex and would deadlock
        // if it were still held.
        lock.unlock();
        answer();
        // Destroys the captured values while the mutex is still free.
        answer = nullptr;
        lock.lock();
    }
}

bool VexaDesktopActivity::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    // Jobs waiting for their due time count as work, so a timeout shorter than their delay returns
    // false. A stop counts as idle.
    return _idle.wait_for(lock, timeout, [&] { return _stop || (_jobs.empty() && !_busy); });
}

} // namespace Game
