/*
 * Exercises PushService: an asynchronous dependency check that hands its status to a continuation,
 * and token and message events delivered to subscribers. ConfigureDependencyTest sets the outcome
 * of later checks: the status, a delay, whether starting fails, and optionally whether the check
 * runs inline. The service is a single shared instance, so the fixture resets it around each test;
 * Reset drops subscriptions, ends waiting checks and joins their threads. Results cross threads
 * through promises, atomics or a join.
 */
#include "engine/app/PushService.h"

#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Engine {
namespace {

using namespace std::chrono_literals;
using Status = PushService::DependencyStatus;

// Generous bound for a background thread to report; never decides a result by itself.
constexpr auto WAIT = 30s;

class PushServiceTest : public ::testing::Test {
protected:
    void SetUp() override { PushService::Instance().Reset(); }
    void TearDown() override { PushService::Instance().Reset(); }
    PushService& service = PushService::Instance();
};

// Carries the status and the thread it arrived on through one promise, so both are read together
// after the wait.
struct Outcome {
    Status status;
    std::thread::id thread;
};

TEST_F(PushServiceTest, TheContinuationRunsOnAnotherThreadWithTheConfiguredStatus) {
    for (const Status status :
         {Status::Available, Status::UnavailableUpdateRequired, Status::UnavailableOther}) {
        SCOPED_TRACE(DependencyStatusName(status));
        service.ConfigureDependencyTest(status, 5ms, false);
        std::promise<Outcome> promise;
        auto future = promise.get_future();
        service.CheckDependenciesAsync([&](Status s) { promise.set_value({s, std::this_thread::get_id()}); });
        // The assert leaves the test on a timeout; get() would otherwise block for good on a
        // continuation that never runs.
        ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
        const Outcome outcome = future.get();
        EXPECT_EQ(outcome.status, status);
        EXPECT_NE(outcome.thread, std::this_thread::get_id());
    }
}

TEST_F(PushServiceTest, DefaultsAreAvailableWithoutDelay) {
    std::promise<Status> promise;
    service.CheckDependenciesAsync([&](Status s) { promise.set_value(s); });
    // The continuation may already have run by now. The promise keeps its value, so asking for the
    // future afterwards loses nothing.
    auto future = promise.get_future();
    ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
    EXPECT_EQ(future.get(), Status::Available);
    EXPECT_TRUE(service.analyticsCollectionEnabled());
}

TEST_F(PushServiceTest, AnInlineTestEndsBeforeTheCallReturnsAndWaitingSeesEveryCheckEnd) {
    // The fourth argument selects the inline mode: the continuation runs on the calling thread, so
    // the plain variables below need no synchronization.
    service.ConfigureDependencyTest(Status::UnavailableMissing, 0ms, false, true);
    std::thread::id ranOn;
    // Starts with a different status from the expected one, so a continuation that did not run
    // would be noticed.
    Status seen = Status::Available;
    service.CheckDependenciesAsync([&](Status s) {
        seen = s;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_EQ(seen, Status::UnavailableMissing);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    service.ConfigureDependencyTest(Status::Available, 20ms, false);
    // Atomic because the three continuations may run at the same time on different threads.
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i)
        service.CheckDependenciesAsync([&](Status) { ++runs; });
    ASSERT_TRUE(service.WaitForChecks(WAIT));
    EXPECT_EQ(runs.load(), 3) << "every continuation has run once the wait returns";

    service.ConfigureDependencyTest(Status::Available, std::chrono::hours(1), false);
    // This check is still waiting when the test body ends, so its continuation captures no locals.
    // The Reset in TearDown ends it.
    service.CheckDependenciesAsync([](Status) {});
    EXPECT_FALSE(service.WaitForChecks(1ms)) << "a check still waiting is reported";
}

TEST_F(PushServiceTest, StatusNamesReadBackCaseInsensitively) {
    for (const Status status : {Status::Available, Status::UnavailableDisabled, Status::UnavailableUpdating,
                                Status::UnavailableOther}) {
        SCOPED_TRACE(DependencyStatusName(status));
        EXPECT_EQ(ParseDependencyStatus(DependencyStatusName(status)), status);
    }
    EXPECT_EQ(ParseDependencyStatus("unavailablemissing"), Status::UnavailableMissing);
    // Only case is forgiven: a shortened name, a trailing space or a name without its
    // "Unavailable" part is refused.
    for (const char* bad : {"", "Avail", "Available ", "missing"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseDependencyStatus(bad), std::invalid_argument);
    }
}

TEST_F(PushServiceTest, AFailedStartThrowsAndNeverRunsTheContinuation) {
    // The third argument makes the start itself fail, which reaches the caller as an exception
    // instead of a status.
    service.ConfigureDependencyTest(Status::Available, 0ms, true);
    std::atomic<int> runs{0};
    EXPECT_THROW(service.CheckDependenciesAsync([&](Status) { ++runs; }), std::runtime_error);
    service.Reset(); // joins anything that might have been started
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(PushServiceTest, ResetEndsWaitingChecksWithoutRunningThem) {
    // Were Reset to wait out the delay, the test would hit its timeout.
    service.ConfigureDependencyTest(Status::Available, std::chrono::hours(1), false);
    std::atomic<int> runs{0};
    for (int i = 0; i < 3; ++i)
        service.CheckDependenciesAsync([&](Status) { ++runs; });
    // Reset cancels the hour-long waits and joins, so no thread is left that could still raise the
    // count and the 0 read below is final.
    service.Reset();
    EXPECT_EQ(runs.load(), 0);
}

TEST_F(PushServiceTest, AThrowingContinuationIsLogged) {
    LogCapture log;
    std::promise<void> ran;
    service.CheckDependenciesAsync([&](Status) {
        // Set before the throw, or the wait below would time out. It proves that the continuation
        // was reached, not that the error has been logged yet.
        ran.set_value();
        throw std::runtime_error("init exploded");
    });
    ASSERT_EQ(ran.get_future().wait_for(WAIT), std::future_status::ready);
    service.Reset(); // the continuation's thread has finished logging once joined
    EXPECT_TRUE(log.Contains("init exploded", LogLevel::Error));
}

TEST_F(PushServiceTest, SubscribersReceiveUntilTheyUnsubscribe) {
    std::vector<std::string> seen;
    const int first = service.SubscribeTokenReceived([&](PushService* sender, const auto& args) {
        EXPECT_EQ(sender, &PushService::Instance());
        seen.push_back("first " + args.Token);
    });
    service.SubscribeTokenReceived(
        [&](PushService*, const auto& args) { seen.push_back("second " + args.Token); });
    PushService::MessageReceivedEventArgs received;
    const int messages =
        service.SubscribeMessageReceived([&](PushService*, const auto& args) { received = args; });
    // Unsubscribe takes an id without saying which event it belongs to, so ids must differ between
    // token and message subscriptions.
    EXPECT_NE(first, messages);

    service.RaiseTokenReceived("tok-1");
    EXPECT_TRUE(service.Unsubscribe(first));
    // An id is good for one removal; repeating it, or passing an unknown one, returns false and
    // changes nothing.
    EXPECT_FALSE(service.Unsubscribe(first));
    EXPECT_FALSE(service.Unsubscribe(12345));
    service.RaiseTokenReceived("tok-2");
    // Handlers run in the order they subscribed: tok-1 reaches both, tok-2 only the second.
    EXPECT_EQ(seen, (std::vector<std::string>{"first tok-1", "second tok-1", "second tok-2"}));

    PushService::MessageReceivedEventArgs message;
    message.From = "/topics/news";
    message.MessageId = "m1";
    message.MessageType = "notification";
    message.NotificationTitle = "Battle";
    message.NotificationBody = "starts now";
    message.Data = {{"room", "7"}, {"mode", "duel"}};
    service.RaiseMessageReceived(message);
    EXPECT_EQ(received.From, "/topics/news");
    EXPECT_EQ(received.MessageId, "m1");
    EXPECT_EQ(received.NotificationBody, "starts now");
    EXPECT_EQ(received.Data, message.Data);

    service.Reset();
    // Emptied after Reset so that an entry found below could only come from a subscription that
    // survived it.
    seen.clear();
    service.RaiseTokenReceived("tok-3");
    EXPECT_TRUE(seen.empty());
}

TEST_F(PushServiceTest, HandlersRunOnTheRaisingThreadOutsideTheLock) {
    LogCapture log;
    std::thread::id handlerThread;
    int afterThrow = 0;
    // Subscribed first on purpose: the handler after it must still run, and the exception must end
    // up in the log rather than in the raising thread.
    service.SubscribeTokenReceived(
        [&](PushService*, const auto&) { throw std::runtime_error("bad handler"); });
    // Declared before subscribing because the handler captures it by reference. It holds the real
    // id by the time a token is raised.
    int self = 0;
    self = service.SubscribeTokenReceived([&](PushService* sender, const auto&) {
        handlerThread = std::this_thread::get_id();
        // Touching the subscriptions from a handler must not deadlock.
        sender->Unsubscribe(self);
        ++afterThrow;
    });
    std::thread raiser([&] { service.RaiseTokenReceived("x"); });
    // Read before the join, as a joined thread no longer reports its id. The join also makes the
    // handler's plain writes visible here.
    const std::thread::id raiserId = raiser.get_id();
    raiser.join();
    EXPECT_EQ(handlerThread, raiserId);
    EXPECT_EQ(afterThrow, 1);
    EXPECT_TRUE(log.Contains("bad handler", LogLevel::Error));
    // The handler removed itself during the first raise, so the count stays at 1.
    service.RaiseTokenReceived("y");
    EXPECT_EQ(afterThrow, 1);
}

// Four threads raise without pause while this one adds and removes handlers 200 times. How many
// deliveries happen is left to chance, so the test demands at least one and otherwise relies on
// nothing crashing or hanging.
TEST_F(PushServiceTest, ConcurrentRaisesAndSubscriptions) {
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> raisers;
    for (int t = 0; t < 4; ++t)
        raisers.emplace_back([&] {
            while (!stop)
                service.RaiseTokenReceived("t");
        });
    for (int i = 0; i < 200; ++i) {
        const int id = service.SubscribeTokenReceived([&](PushService*, const auto&) { ++delivered; });
        service.Unsubscribe(id);
    }
    // This handler stays subscribed, so the loop below is sure to end: the raisers keep running
    // until stop is set, and one of them will reach it even if the short-lived handlers received
    // nothing.
    const int kept = service.SubscribeTokenReceived([&](PushService*, const auto&) { ++delivered; });
    while (delivered.load() == 0)
        std::this_thread::yield();
    // Must come before the joins, since the raisers loop until they see it.
    stop = true;
    for (std::thread& raiser : raisers)
        raiser.join();
    EXPECT_TRUE(service.Unsubscribe(kept));
}

TEST_F(PushServiceTest, AnalyticsFlagAndStatusNames) {
    service.SetAnalyticsCollectionEnabled(false);
    EXPECT_FALSE(service.analyticsCollectionEnabled());
    // Reset also turns the analytics flag back on, so a test that disables it does not affect the
    // next.
    service.Reset();
    EXPECT_TRUE(service.analyticsCollectionEnabled());

    const struct {
        Status status;
        const char* name;
    } cases[] = {{Status::Available, "Available"},
                 {Status::UnavailableDisabled, "UnavailableDisabled"},
                 {Status::UnavailableInvalid, "UnavailableInvalid"},
                 {Status::UnavailableMissing, "UnavailableMissing"},
                 {Status::UnavailablePermission, "UnavailablePermission"},
                 {Status::UnavailableUpdateRequired, "UnavailableUpdateRequired"},
                 {Status::UnavailableUpdating, "UnavailableUpdating"},
                 {Status::UnavailableOther, "UnavailableOther"}};
    for (const auto& c : cases)
        EXPECT_EQ(DependencyStatusName(c.status), c.name);
}

} // namespace
} // namespace Engine
