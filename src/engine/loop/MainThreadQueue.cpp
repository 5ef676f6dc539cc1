#include "engine/loop/MainThreadQueue.h"

#include "engine/core/Debug.h"

#include <exception>

namespace Engine {

MainThreadQueue::MainThreadQueue() : _mainThread(std::this_thread::get_id()) {}

bool MainThreadQueue::Post(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (_closed) {
        lock.unlock();
        return false; // `work` dies here, outside the lock
    }
    _pending.push_back(std::move(work));
    return true;
}

void MainThreadQueue::Close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        dropped.swap(_pending);
    }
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

void MainThreadQueue::Drain() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_pending.empty()) return;
        _running.swap(_pending);
    }
    for (auto& work : _running) {
        try {
            work();
        } catch (const std::exception& e) {
            Debug::LogException(e, "main-thread work");
        } catch (...) {
            if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
            Debug::LogError("main-thread work: unknown error");
        }
    }
    _running.clear();
}

std::size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending.size();
}

} // namespace Engine
