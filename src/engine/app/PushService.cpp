/*
 * Simulates a push service: dependency checks that end after a delay with a configured status, and
 * token and message events handed to subscribers. Each check that is not inline gets its own
 * thread, which sleeps on a condition variable until its delay passes or the generation number
 * changes, then runs the continuation and marks itself done. One mutex guards the check settings
 * and the worker list, another the subscribers, and callbacks run with neither held by the
 * service. Threads are joined when a later check starts, on Reset or on destruction.
 */
#include "engine/app/PushService.h"

#include "engine/core/Debug.h"
#include "engine/core/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <exception>

namespace Engine {

namespace {
// Set on the check threads, so that Reset can refuse to join its own thread.
thread_local bool t_onCheckThread = false;
} // namespace

std::string_view DependencyStatusName(PushService::DependencyStatus status) {
    using S = PushService::DependencyStatus;
    switch (status) {
    case S::Available:
        return "Available";
    case S::UnavailableDisabled:
        return "UnavailableDisabled";
    case S::UnavailableInvalid:
        return "UnavailableInvalid";
    case S::UnavailableMissing:
        return "UnavailableMissing";
    case S::UnavailablePermission:
        return "UnavailablePermission";
    case S::UnavailableUpdateRequired:
        return "UnavailableUpdateRequired";
    case S::UnavailableUpdating:
        return "UnavailableUpdating";
    case S::UnavailableOther:
        return "UnavailableOther";
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

PushService::DependencyStatus ParseDependencyStatus(std::string_view name) {
    using S = PushService::DependencyStatus;
    // A new status must be added to this list as well as to the switch above, or its name will be
    // refused here.
    for (S status : {S::Available, S::UnavailableDisabled, S::UnavailableInvalid, S::UnavailableMissing,
                     S::UnavailablePermission, S::UnavailableUpdateRequired, S::UnavailableUpdating,
                     S::UnavailableOther})
        if (EqualsIgnoreCase(name, DependencyStatusName(status))) return status;
    throw std::invalid_argument(
        fmt::format("push dependency status: '{}' is not a status name", name.substr(0, 64)));
}

PushService& PushService::Instance() {
    static PushService instance;
    return instance;
}

// The threads use this object's mutex and condition variables, so they must end before the members
// are destroyed.
PushService::~PushService() {
    StopWorkers();
}

namespace {
void RunContinuation(const std::function<void(PushService::DependencyStatus)>& continuation,
                     PushService::DependencyStatus status) {
    if (!continuation) return;
    try {
        continuation(status);
    } catch (const std::exception& error) {
        Debug::LogException(error, "PushService dependency check continuation");
    } catch (...) {
        if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
        Debug::LogError("PushService dependency check continuation: unknown error");
    }
}
} // namespace

void PushService::CheckDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
    std::unique_lock lock(_checkMutex);
    if (_failToStart)
        throw std::runtime_error("PushService::CheckDependenciesAsync: the check failed to start");
    if (_inline) {
        const DependencyStatus status = _status;
        // The mutex is not recursive: released here, it lets the continuation start another check
        // or reconfigure the service without deadlock.
        lock.unlock();
        RunContinuation(continuation, status);
        return;
    }
    JoinFinishedLocked();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Status, delay and generation are copied under the lock, so a later ConfigureDependencyTest
    // does not alter a check already started.
    const DependencyStatus status = _status;
    const std::chrono::milliseconds delay = _delay;
    const std::uint64_t generation = _generation;
    std::thread thread([this, continuation = std::move(continuation), done, status, delay, generation] {
        t_onCheckThread = true;
        bool cancelled = false;
        {
            std::unique_lock wait(_checkMutex);
            // Returns the predicate's value: true when cancelled, false when the delay ran out. A
            // check started at generation 3 is cancelled once StopWorkers makes it 4; a spurious
            // wake-up finds 3 and goes on waiting.
            cancelled = _wake.wait_for(wait, delay, [&] { return _generation != generation; });
        }
        if (!cancelled) RunContinuation(continuation, status);
        {
            // Stored under the mutex, so WaitForChecks cannot test the flag, miss the notification
            // and then sleep until its timeout.
            std::lock_guard ended(_checkMutex);
            done->store(true);
        }
        _idle.notify_all();
    });
    _workers.push_back(Worker{std::move(thread), std::move(done)});
}

// Needs _checkMutex held by the caller. Joining under it cannot deadlock, because a worker sets
// done in its last locked section.
void PushService::JoinFinishedLocked() {
    for (auto it = _workers.begin(); it != _workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = _workers.erase(it);
        } else {
            ++it;
        }
    }
}

// Cancels the checks still waiting and waits for continuations already running to return. The list
// is swapped out and joined without the lock, since each worker must take that lock to wake and to
// mark itself done.
void PushService::StopWorkers() {
    std::vector<Worker> workers;
    {
        std::lock_guard lock(_checkMutex);
        ++_generation;
        workers.swap(_workers);
    }
    _wake.notify_all();
    for (Worker& worker : workers)
        worker.thread.join();
}

bool PushService::WaitForChecks(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_checkMutex);
    // Finished workers may stay in the list until they are joined, so the flags decide, not the
    // list's size. With no workers the answer is true at once.
    return _idle.wait_for(lock, timeout, [&] {
        return std::all_of(_workers.begin(), _workers.end(), [](const Worker& w) { return w.done->load(); });
    });
}

void PushService::ConfigureDependencyTest(DependencyStatus status, std::chrono::milliseconds delay,
                                          bool failToStart, bool completeInline) {
    // Tested before anything is stored, so a refused call leaves the earlier settings in force.
    // Zero is allowed.
    if (delay.count() < 0)
        throw std::invalid_argument("PushService::ConfigureDependencyTest: delay must not be negative");
    std::lock_guard lock(_checkMutex);
    _status = status;
    _delay = delay;
    _failToStart = failToStart;
    _inline = completeInline;
}

void PushService::Reset() {
    // The flag is set only on threads started for a check, so a continuation run inline on another
    // thread is not refused.
    if (t_onCheckThread)
        throw std::runtime_error(
            "PushService::Reset: called from a dependency check thread, which it must join");
    StopWorkers();
    {
        std::lock_guard lock(_checkMutex);
        _status = DependencyStatus::Available;
        _delay = std::chrono::milliseconds(0);
        _failToStart = false;
        _inline = false;
    }
    {
        // _nextId is not rewound, so an id handed out before Reset does not match a later
        // subscriber.
        std::lock_guard lock(_subscriberMutex);
        _tokenHandlers.clear();
        _messageHandlers.clear();
    }
    _analytics = true;
}

int PushService::SubscribeTokenReceived(TokenHandler handler) {
    if (!handler) throw std::invalid_argument("PushService::SubscribeTokenReceived: handler is empty");
    std::lock_guard lock(_subscriberMutex);
    // Both kinds draw from one counter: a token handler given 1 is followed by a message handler
    // given 2. Unsubscribe can therefore try both maps and remove at most one entry.
    const int id = _nextId++;
    _tokenHandlers.emplace(id, std::make_shared<const TokenHandler>(std::move(handler)));
    return id;
}

int PushService::SubscribeMessageReceived(MessageHandler handler) {
    if (!handler) throw std::invalid_argument("PushService::SubscribeMessageReceived: handler is empty");
    std::lock_guard lock(_subscriberMutex);
    const int id = _nextId++;
    _messageHandlers.emplace(id, std::make_shared<const MessageHandler>(std::move(handler)));
    return id;
}

bool PushService::Unsubscribe(int id) {
    std::lock_guard lock(_subscriberMutex);
    return _tokenHandlers.erase(id) + _messageHandlers.erase(id) > 0;
}

// Copies the handler pointers under the lock and calls them after releasing it, so a handler may
// subscribe or unsubscribe. One removed during delivery stays alive and still gets this token; one
// added waits for the next. The map is ordered by id, so handlers run in the order they
// subscribed.
void PushService::RaiseTokenReceived(std::string token) {
    std::vector<std::shared_ptr<const TokenHandler>> handlers;
    {
        std::lock_guard lock(_subscriberMutex);
        for (const auto& [id, handler] : _tokenHandlers)
            handlers.push_back(handler);
    }
    const TokenReceivedEventArgs args{std::move(token)};
    for (const auto& handler : handlers) {
        try {
            (*handler)(this, args);
        } catch (const std::exception& error) {
            Debug::LogException(error, "PushService token handler");
        }
    }
}

// Delivers as RaiseTokenReceived does, from a copied list and without the lock. All handlers are
// passed the same message object, by const reference.
void PushService::RaiseMessageReceived(MessageReceivedEventArgs message) {
    std::vector<std::shared_ptr<const MessageHandler>> handlers;
    {
        std::lock_guard lock(_subscriberMutex);
        for (const auto& [id, handler] : _messageHandlers)
            handlers.push_back(handler);
    }
    for (const auto& handler : handlers) {
        try {
            (*handler)(this, message);
        } catch (const std::exception& error) {
            Debug::LogException(error, "PushService message handler");
        }
    }
}

} // namespace Engine
