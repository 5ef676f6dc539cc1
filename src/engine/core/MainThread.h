#pragma once

#include <cassert>
#include <thread>

namespace Engine {

// The thread that runs the frame loop; recorded when a player starts.
class MainThread {
public:
    static void Claim() { s_id = std::this_thread::get_id(); }
    static bool IsCurrent() { return s_id == std::thread::id() || s_id == std::this_thread::get_id(); }

private:
    static inline std::thread::id s_id;
};

} // namespace Engine

// Scene and script operations are main-thread only; debug builds check it.
#define ENGINE_ASSERT_MAIN_THREAD() assert(::Engine::MainThread::IsCurrent() && "main thread only")
