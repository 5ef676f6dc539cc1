#include "engine/loop/MainThreadQueue.h"

#include "engine/core/Debug.h"

namespace Engine {

MainThreadQueue::MainThreadQueue() : _mainThread(std::this_thread::get_id()) {}

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(_mutex);
    _pending.push_back(std::move(work));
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
