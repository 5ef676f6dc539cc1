#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Engine {

// The platform's push-messaging and analytics service, headless: the dependency check runs on a background
// thread with a configurable outcome, and tokens and messages arrive when something raises them.
class PushService {
public:
    enum class DependencyStatus {
        Available,
        UnavailableDisabled,
        UnavailableInvalid,
        UnavailableMissing,
        UnavailablePermission,
        UnavailableUpdateRequired,
        UnavailableUpdating,
        UnavailableOther
    };

    struct TokenReceivedEventArgs {
        std::string Token;
    };
    struct MessageReceivedEventArgs {
        std::string From, MessageId, MessageType, NotificationTitle, NotificationBody;
        std::map<std::string, std::string> Data;
    };

    using TokenHandler = std::function<void(PushService* sender, const TokenReceivedEventArgs&)>;
    using MessageHandler = std::function<void(PushService* sender, const MessageReceivedEventArgs&)>;

    static PushService& Instance();

    // Runs `continuation` on a background thread with the configured status after the configured delay.
    // Throws std::runtime_error when configured to fail to start (the continuation then never runs).
    // An error thrown by the continuation is logged.
    void CheckDependenciesAsync(std::function<void(DependencyStatus)> continuation);

    // Test controls for the next checks. `completeInline` runs the continuation on the calling thread
    // before CheckDependenciesAsync returns (a test that had already finished); the delay is then ignored.
    void ConfigureDependencyTest(DependencyStatus status, std::chrono::milliseconds delay, bool failToStart,
                                 bool completeInline = false);
    // Blocks until every check started so far has ended (continuation run or cancelled); false when
    // `timeout` ran out first. Deterministic runs use it so a frame never outruns a check in real time.
    bool WaitForChecks(std::chrono::milliseconds timeout);
    // Ends the checks still waiting (their continuations do not run), joins every background thread, drops
    // the subscribers and restores the defaults (Available, no delay, analytics on). Not from a continuation.
    void Reset();

    // Ids are unique across both kinds; Unsubscribe returns false for an unknown id.
    int SubscribeTokenReceived(TokenHandler handler);
    int SubscribeMessageReceived(MessageHandler handler);
    bool Unsubscribe(int id);

    // Deliver on the calling thread to the handlers subscribed at the call; an error in one handler is logged
    // and the others still run.
    void RaiseTokenReceived(std::string token);
    void RaiseMessageReceived(MessageReceivedEventArgs message);

    void SetAnalyticsCollectionEnabled(bool enabled) { _analytics = enabled; }
    bool analyticsCollectionEnabled() const { return _analytics; }

    ~PushService();
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

private:
    PushService() = default;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinishedLocked();
    void StopWorkers();

    // Dependency checks.
    std::mutex _checkMutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::vector<Worker> _workers;
    std::uint64_t _generation = 0; // bumped by Reset to end waiting checks
    DependencyStatus _status = DependencyStatus::Available;
    std::chrono::milliseconds _delay{0};
    bool _failToStart = false;
    bool _inline = false;

    // Subscribers.
    std::mutex _subscriberMutex;
    int _nextId = 1;
    std::map<int, std::shared_ptr<const TokenHandler>> _tokenHandlers;
    std::map<int, std::shared_ptr<const MessageHandler>> _messageHandlers;

    std::atomic<bool> _analytics{true};
};

std::string_view DependencyStatusName(PushService::DependencyStatus status);
// The status of that name (as DependencyStatusName writes it, ASCII case-insensitively); throws
// std::invalid_argument naming the text otherwise.
PushService::DependencyStatus ParseDependencyStatus(std::string_view name);

} // namespace Engine
