/*
 * Moves work from other threads onto the thread that constructed the queue, which runs it in
 * passes. Immediate and timed posts go to two lists, each behind its own mutex. A pass moves what
 * is ready into buffers and runs it after both locks are released, so work can post again without
 * deadlocking.
 */
#include "engine/loop/MainThreadQueue.h"

#include "engine/core/Debug.h"
#include "engine/loop/Time.h"

#include <algorithm>
#include <exception>

namespace Engine {

MainThreadQueue::MainThreadQueue() : _mainThread(std::this_thread::get_id()) {}

bool MainThreadQueue::Post(std::function<void()> work) {
    return TryPost(work); // on failure `work` dies here, outside the lock
}

bool MainThreadQueue::TryPost(std::function<void()>& work) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_closed) return false;
    _pending.push_back(std::move(work));
    return true;
}

bool MainThreadQueue::PostDelayed(std::function<void()> work, double delaySeconds) {
    // The negated test also catches NaN, which compares false with everything and so becomes 0
    // here.
    if (!(delaySeconds > 0.0)) delaySeconds = 0.0;
    // Off the main thread the base is the time stored by the last pass: after a pass at 2.0, a 0.5
    // s delay is due at 2.5.
    const double now = IsMainThread() ? Time::timeAsDouble() : _lastPass.load(std::memory_order_acquire);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_closed) return false;
    }
    std::lock_guard<std::mutex> lock(_delayedMutex);
    _delayed.push_back({now + delaySeconds, _order++, std::move(work)});
    return true;
}

void MainThreadQueue::Close() {
    // Declared before the locks, so the dropped work is destroyed after they are released; a
    // destructor that calls back into the queue then finds its mutexes free.
    std::vector<std::function<void()>> dropped;
    std::vector<DelayedItem> droppedDelayed;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        dropped.swap(_pending);
    }
    std::lock_guard<std::mutex> lock(_delayedMutex);
    droppedDelayed.swap(_delayed);
}

bool MainThreadQueue::closed() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _closed;
}

void MainThreadQueue::RunOrPost(std::function<void()> work) {
    if (IsMainThread())
        work();
    else
        Post(std::move(work));
}

void MainThreadQueue::RunOne(std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        Debug::LogException(e, "main-thread work");
    } catch (...) {
        if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
        Debug::LogError("main-thread work: unknown error");
    }
}

void MainThreadQueue::Drain() {
    Drain(Time::timeAsDouble());
}

void MainThreadQueue::Drain(double gameTime) {
    _lastPass.store(gameTime, std::memory_order_release);
    // Both lists are taken before anything runs, so what the pass posts waits for the next one.
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _running.swap(_pending);
    }
    {
        std::lock_guard<std::mutex> lock(_delayedMutex);
        // Items not yet due move to the front in their old order. At game time 2, due times 1, 3,
        // 2 leave 3 waiting and send 1 and 2 to _due.
        auto due = std::stable_partition(_delayed.begin(), _delayed.end(),
                                         [&](const DelayedItem& d) { return !(d.time <= gameTime); });
        std::move(due, _delayed.end(), std::back_inserter(_due));
        _delayed.erase(due, _delayed.end());
    }
    // std::sort is not stable, so the posting number has to settle equal times.
    std::sort(_due.begin(), _due.end(), [](const DelayedItem& a, const DelayedItem& b) {
        return a.time < b.time || (a.time == b.time && a.order < b.order);
    });
    for (auto& work : _running)
        RunOne(work);
    // Must be empty before the next pass, whose swap hands this buffer to _pending; clearing keeps
    // its capacity.
    _running.clear();
    for (auto& item : _due)
        RunOne(item.action);
    _due.clear();
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending.size();
}

std::size_t MainThreadQueue::pendingDelayed() const {
    std::lock_guard<std::mutex> lock(_delayedMutex);
    return _delayed.size();
}

} // namespace Engine
