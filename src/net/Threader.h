#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace Game::Net {

// A background thread started by Threader::RunFunc(run, true). Its function receives a stop token that
// Threader::Clear (or the owner) uses to ask it to end.
class DedicatedThread {
public:
    bool finished() const { return _finished.load(std::memory_order_acquire); }
    void RequestStop() { _thread.request_stop(); }
    // Waits for the function to return; does nothing on the thread itself or when already joined.
    void Join();

private:
    friend class Threader;
    std::mutex _joinMutex;
    std::jthread _thread;
    std::atomic<bool> _finished{false};
};

// Background work: a dedicated thread per job, or one shared worker that runs queued functions in
// batches. A failing function is logged; it never ends the process.
class Threader {
public:
    static inline std::int32_t theadSleepFunc = 10;  // ms after a batch
    static inline std::int32_t theadSleepStep = 200; // ms after finding nothing to run

    // Queues `cb` on the shared worker, starting the worker first when there is none.
    static void RunFunc(std::function<void()> cb);
    // aloneThread: a new background thread runs `run` once (recorded until it has ended and a later
    // dedicated thread is started, or until Clear). Otherwise the same as RunFunc(cb).
    static std::shared_ptr<DedicatedThread> RunFunc(std::function<void(std::stop_token)> run,
                                                    bool aloneThread);
    // Stops the shared worker (its pending functions are dropped), then asks every recorded dedicated thread
    // to stop, last first, and waits for each.
    static void Clear();

    // Whether the shared worker exists.
    static bool HasWorker();
    // Dedicated threads recorded now.
    static std::size_t ThreadCount();

    // The shared worker's own operations.
    void Add(std::function<void()> func);
    void Run(std::stop_token stop);
    void Destroy();

private:
    std::mutex _wakeMutex;
    std::condition_variable_any _wake;
    std::vector<std::function<void()>> _funcs; // guarded by the Threader lock
    std::jthread _thread;
};

} // namespace Game::Net
