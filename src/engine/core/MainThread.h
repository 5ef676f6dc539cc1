#pragma once

#include <atomic>
#include <cassert>
#include <thread>

namespace Engine {

// The thread that runs the frame loop; recorded when a player starts. Read from any thread.
class MainThread {
public:
    static void Claim() { s_id.store(std::this_thread::get_id(), std::memory_order_release); }
    static bool IsCurrent() {
        std::thread::id id = s_id.load(std::memory_order_acquire);
        return id == std::thread::id() || id == std::this_thread::get_id();
    }

private:
    static inline std::atomic<std::thread::id> s_id{};
};

} // namespace Engine

// Scene and script operations are main-thread only; debug builds check it.
#define ENGINE_ASSERT_MAIN_THREAD() assert(::Engine::MainThread::IsCurrent() && "main thread only")
