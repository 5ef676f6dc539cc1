/*
 * Runs background work in two ways: functions queued on one shared worker, which takes the whole
 * pending list and runs it as a batch, or a dedicated thread per job, kept in a list of records.
 * One lock guards the worker slot, the pending list and the records, and no job runs while it is
 * held, so a job may queue more work. Clear takes the worker and the records out of the globals
 * first, so a later RunFunc starts a fresh worker.
 */
#include "net/Threader.h"

#include "engine/core/Debug.h"

#include <chrono>
#include <condition_variable>
#include <exception>

namespace Game::Net {

namespace {

// One lock for the pending list, the worker slot and the thread list.
std::mutex g_lock;
std::shared_ptr<Threader> g_instance;
std::vector<std::shared_ptr<DedicatedThread>> g_threads;

// The predicate is constantly false, so only the timeout or a stop request ends the wait. Queueing
// does not wake the worker: with the defaults, work given to an idle one may wait about 200 ms.
void Sleep(std::mutex& mutex, std::condition_variable_any& wake, std::stop_token stop, int ms) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
}

} // namespace

void DedicatedThread::Join() {
    std::lock_guard lock(_joinMutex);
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

void Threader::RunFunc(std::function<void()> cb) {
    std::lock_guard lock(g_lock);
    if (!g_instance) {
        g_instance = std::make_shared<Threader>();
        // The thread holds its worker, so a Clear from inside a queued function cannot free it under itself.
        std::shared_ptr<Threader> worker = g_instance;
        g_instance->_thread = std::jthread([worker](std::stop_token stop) { worker->Run(stop); });
    }
    g_instance->_funcs.push_back(std::move(cb));
}

std::shared_ptr<DedicatedThread> Threader::RunFunc(std::function<void(std::stop_token)> run,
                                                   bool aloneThread) {
    if (!aloneThread) {
        // The worker passes a default token, which never reports a stop, so `run` must end by
        // itself here.
        RunFunc([run = std::move(run)] { run(std::stop_token()); });
        return nullptr;
    }
    auto record = std::make_shared<DedicatedThread>();
    std::vector<std::shared_ptr<DedicatedThread>> ended;
    {
        std::lock_guard lock(g_lock);
        // Threads that have ended are let go here, so a connection attempt per minute for a month does not
        // keep a month of records.
        std::erase_if(g_threads, [&ended](const std::shared_ptr<DedicatedThread>& t) {
            if (!t->finished()) return false;
            ended.push_back(t);
            return true;
        });
        // A shared pointer would let the thread own its record; dropping the last reference there
        // would make the jthread join itself.
        DedicatedThread* raw = record.get();
        record->_thread = std::jthread([raw, run = std::move(run)](std::stop_token stop) {
            try {
                run(stop);
            } catch (const std::exception& e) {
                Engine::Debug::LogException(e, "Threader thread");
            } catch (...) {
                Engine::Debug::LogError("Threader thread: unknown error");
            }
            raw->_finished.store(true, std::memory_order_release);
        });
        g_threads.push_back(record);
    }
    // Joined after the lock is released, so other callers are not held up while these threads
    // finish exiting.
    for (auto& t : ended)
        t->Join();
    return record;
}

void Threader::Clear() {
    std::shared_ptr<Threader> worker;
    std::vector<std::shared_ptr<DedicatedThread>> threads;
    {
        std::lock_guard lock(g_lock);
        worker = std::move(g_instance);
        g_instance.reset();
        threads.swap(g_threads);
    }
    // Stopping happens outside the lock because Destroy, Run and running jobs may need it; joining
    // under it would deadlock.
    if (worker) worker->Destroy();
    // Each thread is joined before the next is asked to stop, so older threads keep running until
    // newer ones have returned.
    for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
        (*it)->RequestStop();
        (*it)->Join();
    }
}

bool Threader::HasWorker() {
    std::lock_guard lock(g_lock);
    return g_instance != nullptr;
}

std::size_t Threader::ThreadCount() {
    std::lock_guard lock(g_lock);
    return g_threads.size();
}

void Threader::Add(std::function<void()> func) {
    std::lock_guard lock(g_lock);
    _funcs.push_back(std::move(func));
}

void Threader::Run(std::stop_token stop) {
    std::vector<std::function<void()>> batch;
    while (!stop.stop_requested()) {
        {
            std::lock_guard lock(g_lock);
            // The batch is empty here, so the swap also empties the pending list; functions queued
            // during the batch run in the next one.
            batch.swap(_funcs);
        }
        if (batch.empty()) {
            Sleep(_wakeMutex, _wake, stop, theadSleepStep);
            continue;
        }
        for (auto& func : batch) {
            if (stop.stop_requested()) break;
            try {
                func();
            } catch (const std::exception& e) {
                Engine::Debug::LogException(e, "Threader worker");
            } catch (...) {
                Engine::Debug::LogError("Threader worker: unknown error");
            }
        }
        batch.clear();
        Sleep(_wakeMutex, _wake, stop, theadSleepFunc);
    }
}

void Threader::Destroy() {
    {
        std::lock_guard lock(g_lock);
        _funcs.clear();
    }
    _thread.request_stop();
    if (!_thread.joinable()) return;
    if (_thread.get_id() == std::this_thread::get_id())
        _thread.detach(); // Clear from a queued function: the loop ends when that function returns
    else
        _thread.join();
}

} // namespace Game::Net
