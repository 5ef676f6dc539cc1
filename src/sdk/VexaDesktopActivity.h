#pragma once

#include "engine/app/PlatformObject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Game {

// The desktop's host activity with its account SDK, reached by member name like the phone's: methods
// "Initialize" (the callback proxy), "autoLogin", "login", "pay" (seven strings), "help", and the boolean
// field "initialized". It answers through the proxy on its own worker thread, as a real SDK does, each
// request at most once. What it answers comes from settings, read when the request is made:
//   sdk.init, sdk.login, sdk.pay    succeed, fail or never (no answer at all); default succeed; autoLogin
//                                   follows sdk.login
//   sdk.delayMs                     how long an answer takes, 0 to 60000 ms (0)
//   sdk.initResult, sdk.loginResult, sdk.payResult    the success texts
//   sdk.initError, sdk.loginError, sdk.payError       the failure texts
// Logging in before a successful initialisation, and paying before a login, fail with their own texts.
// Tokens and payment data never reach the log.
class VexaDesktopActivity final : public Engine::PlatformObject {
public:
    VexaDesktopActivity();
    // Ends the worker; answers still waiting are not given.
    ~VexaDesktopActivity() override;

    // Blocks until every answer due so far has been given (those set to never answer do not count); false
    // when `timeout` ran out first. Deterministic runs and tests use it so a frame does not outrun the SDK.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    enum class Mode { Succeed, Fail, Never };
    struct Job {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> answer;
    };

    static Mode ReadMode(const char* key);
    static std::chrono::milliseconds ReadDelay();
    std::shared_ptr<Engine::PlatformProxy> Proxy() const;
    // Queues `answer` after the configured delay; `Never` queues nothing.
    void Schedule(Mode mode, std::function<void()> answer);
    void Respond(const char* method, const std::string& text);
    void Login(const char* success, const char* failure);
    void Run();

    mutable std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::vector<Job> _jobs;
    std::uint64_t _order = 0;
    bool _busy = false;
    bool _stop = false;
    std::shared_ptr<Engine::PlatformProxy> _proxy;
    std::atomic<bool> _initialized{false};
    std::atomic<bool> _loggedIn{false};
    std::atomic<std::uint64_t> _orders{0};
    std::thread _worker;
};

} // namespace Game
