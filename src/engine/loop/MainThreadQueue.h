#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {

// Hands work from other threads to the main thread; the player drains it once a frame before Update.
// Workers hold it by shared_ptr (Player::mainThreadQueue), so it outlives the player; the player closes it
// when it stops, and work posted after that is dropped unrun.
class MainThreadQueue {
public:
    MainThreadQueue();
    // Thread-safe. False when the queue is closed and the work was dropped.
    bool Post(std::function<void()> work);
    // Thread-safe. Drops what is pending; later posts are dropped too.
    void Close();
    bool closed() const;
    // Runs `work` now when called on the main thread, else posts it.
    void RunOrPost(std::function<void()> work);
    // Main thread: runs everything posted so far; an error in one item is logged and the rest still run.
    void Drain();
    bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
    std::size_t pending() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _pending;
    std::vector<std::function<void()>> _running;
    std::thread::id _mainThread;
    bool _closed = false;
};

} // namespace Engine
