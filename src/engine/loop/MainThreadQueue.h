#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// Hands work from other threads to the main thread; the player drains it once a frame before Update.
// Workers hold it by shared_ptr (Player::mainThreadQueue), so it outlives the player; the player closes it
// when it stops, and work posted after that is dropped unrun.
//
// One pass takes, under each list's lock, everything posted so far and every delayed item due by the pass's
// game time, releases the locks and runs them: the immediate items in the order posted, then the due
// delayed ones by due time (posting order among equal times). Work posted while a pass runs, delayed or
// not, waits for the next pass. Nothing runs under a lock.
class MainThreadQueue {
public:
    // A delayed item as it waits: the game time it is due at and the work.
    struct DelayedItem {
        double time = 0.0;
        std::uint64_t order = 0;
        std::function<void()> action;
    };

    MainThreadQueue();
    // Thread-safe. False when the queue is closed and the work was dropped.
    bool Post(std::function<void()> work);
    // Thread-safe. Leaves `work` as it was when the queue is closed (false), so a caller on another thread
    // decides where what it holds is released.
    bool TryPost(std::function<void()>& work);
    // Thread-safe. Runs `work` on the first pass at or after `delaySeconds` of game time from now (the
    // current game time on the main thread, the last pass's on other threads). A delay that is negative or
    // not a number counts as none; an infinite one never comes due. False when the queue is closed.
    bool PostDelayed(std::function<void()> work, double delaySeconds);
    // Thread-safe. Drops what is pending; later posts are dropped too.
    void Close();
    bool closed() const;
    // Runs `work` now when called on the main thread, else posts it.
    void RunOrPost(std::function<void()> work);
    // Main thread: one pass at the current game time (Time::timeAsDouble) or at `gameTime`; an error in one
    // item is logged and the rest still run.
    void Drain();
    void Drain(double gameTime);
    bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
    std::size_t pending() const;
    std::size_t pendingDelayed() const;

private:
    static void RunOne(std::function<void()>& work);

    mutable std::mutex _mutex;        // _pending, _closed
    mutable std::mutex _delayedMutex; // _delayed, _order
    std::vector<std::function<void()>> _pending;
    std::vector<std::function<void()>> _running;
    std::vector<DelayedItem> _delayed;
    std::vector<DelayedItem> _due;
    std::uint64_t _order = 0;
    std::atomic<double> _lastPass{0.0};
    std::thread::id _mainThread;
    bool _closed = false;
};

} // namespace Engine
