#include "NetTestSupport.h"

#include "engine/core/LogCapture.h"
#include "net/NetDataEvent.h"
#include "net/NetStatusEvent.h"
#include "net/ObjectPool.h"
#include "net/Threader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Game::Net;
using Game::Events::NetDataEvent;
using Game::Events::NetStatusEvent;

namespace {

// Counts its clears, so a test can tell that a return cleared it and how often.
struct Probe : Game::IClear {
    int value = 0;
    int clears = 0;
    void Clear() override {
        value = 0;
        ++clears;
    }
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { ObjectPool::Clear(); }
    void TearDown() override { ObjectPool::Clear(); }
};

} // namespace

TEST_F(PoolTest, ANewTypeRegistersAndReturnedObjectsComeBackCleared) {
    EXPECT_FALSE(ObjectPool::HasType(typeid(Probe)));
    std::shared_ptr<Probe> made = ObjectPool::GetInstance<Probe>();
    EXPECT_TRUE(ObjectPool::HasType(typeid(Probe)));
    // Count covers records resting in the pool, so one that is handed out is not included.
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 0u);
    made->value = 5;
    ObjectPool::ReturnInstance(made);
    EXPECT_EQ(made->clears, 1);
    std::shared_ptr<Probe> again = ObjectPool::GetInstance<Probe>();
    EXPECT_EQ(again, made);
    EXPECT_EQ(again->value, 0);
    // The type is spelled out because nullptr gives the template nothing to deduce from.
    ObjectPool::ReturnInstance<Probe>(nullptr); // ignored
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 0u);

    auto data = ObjectPool::GetInstance<NetDataEvent>();
    data->Init(3, 4, std::vector<std::uint8_t>{1});
    auto status = ObjectPool::GetInstance<NetStatusEvent>();
    status->Init(2, std::string("x"));
    ObjectPool::ReturnInstance(data);
    ObjectPool::ReturnInstance(status);
    EXPECT_EQ(data->cmd(), 0);
    EXPECT_FALSE(data->data().has_value());
    EXPECT_EQ(status->type, 0);
    EXPECT_FALSE(status->message.has_value());
    EXPECT_EQ(ObjectPool::Count(typeid(NetDataEvent)), 1u);
    // Forgets one type and leaves the rest, as the status count below shows.
    ObjectPool::Clear(typeid(NetDataEvent));
    EXPECT_FALSE(ObjectPool::HasType(typeid(NetDataEvent)));
    EXPECT_EQ(ObjectPool::Count(typeid(NetStatusEvent)), 1u);
}

TEST_F(PoolTest, ADuplicateReturnIsLoggedOnceAndKeptOnce) {
    Engine::LogCapture log;
    auto o = ObjectPool::GetInstance<Probe>();
    ObjectPool::ReturnInstance(o);
    ObjectPool::ReturnInstance(o);
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 1u);
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("ReturnInstance Exists:type=", Engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains("Probe"));
}

// Thousands held, taken and returned in a shuffled order: every record still held is a duplicate, every
// record taken out may come back, whatever the others did in between.
TEST_F(PoolTest, DuplicatesAreFoundAmongThousandsHeldAfterAnyMixOfTakesAndReturns) {
    Engine::LogCapture log;
    std::vector<std::shared_ptr<Probe>> made;
    for (int i = 0; i < 3000; ++i)
        made.push_back(std::make_shared<Probe>());
    std::mt19937 rng(7);
    std::shuffle(made.begin(), made.end(), rng);
    for (const auto& o : made)
        ObjectPool::ReturnInstance(o);
    std::vector<std::shared_ptr<Probe>> taken;
    for (int i = 0; i < 1700; ++i)
        taken.push_back(ObjectPool::GetInstance<Probe>());
    ASSERT_EQ(ObjectPool::Count(typeid(Probe)), 1300u);
    int duplicates = 0;
    for (const auto& o : made) {
        const bool held = std::find(taken.begin(), taken.end(), o) == taken.end();
        const std::size_t before = ObjectPool::Count(typeid(Probe));
        ObjectPool::ReturnInstance(o);
        SCOPED_TRACE(held ? "held" : "taken");
        EXPECT_EQ(ObjectPool::Count(typeid(Probe)), before + (held ? 0 : 1));
        duplicates += held ? 1 : 0;
    }
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 3000u);
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), duplicates);
}

TEST_F(PoolTest, AQueueTakesReturnsWhileItHoldsAtMost8196) {
    std::vector<std::shared_ptr<Probe>> made;
    // Built outside the pool, which starts empty; 8198 gives 8196 to fill it, one more that is
    // accepted and one that is dropped.
    for (int i = 0; i < 8198; ++i)
        made.push_back(std::make_shared<Probe>());
    for (int i = 0; i < 8196; ++i)
        ObjectPool::ReturnInstance(made[i]);
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 8196u);
    ObjectPool::ReturnInstance(made[8196]); // with 8196 held it is added
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 8197u);
    ObjectPool::ReturnInstance(made[8197]); // with 8197 held it is dropped
    EXPECT_EQ(ObjectPool::Count(typeid(Probe)), 8197u);
    EXPECT_EQ(made[8197]->clears, 1); // cleared all the same
}

TEST_F(PoolTest, ManyThreadsTakeAndReturnWithoutLosingOrDuplicatingRecords) {
    std::vector<std::thread> threads;
    std::atomic<int> duplicates{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto a = ObjectPool::GetInstance<Probe>();
                auto b = ObjectPool::GetInstance<Probe>();
                // Both records are held at once, so equal pointers would mean the pool gave one
                // out twice.
                if (a == b) ++duplicates;
                ObjectPool::ReturnInstance(a);
                ObjectPool::ReturnInstance(b);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(duplicates, 0);
    // Four threads hold at most two records each, and a new one is needed just when the pool is
    // empty, so 4 * 2 = 8 bounds the total.
    EXPECT_LE(ObjectPool::Count(typeid(Probe)), 8u);
}

TEST(ThreaderTest, QueuedFunctionsRunInOneBatchInOrderOnTheSharedWorker) {
    Threader::Clear();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> where;
    std::atomic<bool> release{false};
    // The first function holds the worker, so the next three are queued together behind it.
    Threader::RunFunc([&] {
        while (!release)
            std::this_thread::yield();
    });
    EXPECT_TRUE(Threader::HasWorker());
    for (int i = 1; i <= 3; ++i)
        Threader::RunFunc([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            where.push_back(std::this_thread::get_id());
        });
    Threader::RunFunc([] { throw std::runtime_error("a failing function is logged"); });
    // Must be in place before the release, or the failure could be logged before anyone captures
    // it.
    Engine::LogCapture log;
    release = true;
    ASSERT_TRUE(NetTest::WaitUntil([&] {
        // The worker writes under this lock, and pushes to both vectors within it, so three
        // entries in order mean three in where.
        std::lock_guard lock(mutex);
        return order.size() == 3;
    }));
    ASSERT_TRUE(NetTest::WaitUntil([&] { return log.Contains("a failing function is logged"); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(where[0], std::this_thread::get_id());
    EXPECT_EQ(where[0], where[2]);
    // The worker goes on after the failure.
    std::atomic<bool> later{false};
    Threader::RunFunc([&] { later = true; });
    EXPECT_TRUE(NetTest::WaitUntil([&] { return later.load(); }));
    // Stops the worker while the locals its functions captured by reference still exist.
    Threader::Clear();
    EXPECT_FALSE(Threader::HasWorker());
}

TEST(ThreaderTest, DedicatedThreadsRunAloneAndClearStopsThem) {
    Threader::Clear();
    std::atomic<bool> ran{false};
    std::atomic<bool> stopped{false};
    auto loop = Threader::RunFunc(
        [&](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::yield();
            stopped = true;
        },
        true);
    auto once = Threader::RunFunc([&](std::stop_token) { ran = true; }, true);
    EXPECT_FALSE(Threader::HasWorker()); // never queued on the shared worker
    ASSERT_TRUE(NetTest::WaitUntil([&] { return once->finished(); }));
    EXPECT_TRUE(ran);
    // A finished thread stays counted until a sweep: once has ended, yet both count.
    EXPECT_EQ(Threader::ThreadCount(), 2u);
    Threader::Clear();
    // Checked with no wait, so Clear must both request the stop and wait for the thread to end.
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(loop->finished());
    EXPECT_EQ(Threader::ThreadCount(), 0u);
    // Ended threads are let go when the next one starts.
    auto first = Threader::RunFunc([](std::stop_token) {}, true);
    ASSERT_TRUE(NetTest::WaitUntil([&] { return first->finished(); }));
    auto second = Threader::RunFunc([](std::stop_token) {}, true);
    // One, not two: starting second swept out first, and second counts whether or not it has
    // ended.
    EXPECT_EQ(Threader::ThreadCount(), 1u);
    Threader::Clear();
}
