#pragma once

#include "engine/core/CoroutineOwner.h"
#include "engine/loop/Coroutine.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace Engine {

// One started coroutine chain: the root frame, the innermost frame now suspended, and its owner.
struct CoroutineTask {
    Coroutine::Handle root;
    std::coroutine_handle<> current;
    CoroutineOwner* owner = nullptr;
    TaskId id;
    bool running = false;
    bool stopRequested = false;
};

// Resumes coroutines at the frame's wait points. Task records live in slots reused across starts, so
// waiting allocates nothing once the lists have grown.
class Scheduler final : public ICoroutineStopper {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // `owner` may be null (a coroutine nobody stops but itself).
    CoroutineHandle Start(CoroutineOwner* owner, Coroutine routine);
    // With `owner`, only a coroutine that owner started.
    void Stop(CoroutineHandle handle, const CoroutineOwner* owner = nullptr);
    void StopAll(CoroutineOwner& owner) override;
    // Coroutines started and not yet ended or stopped.
    std::size_t count() const { return _live; }

    // Called by the awaitables while a coroutine suspends.
    void WaitFrame(CoroutineTask* task);
    void WaitSeconds(CoroutineTask* task, float seconds, bool realtime);
    void WaitFixed(CoroutineTask* task);
    void WaitEndOfFrame(CoroutineTask* task);
    void WaitAsync(CoroutineTask* task, AsyncOperation& operation);
    // An operation completed: its waiters resume at the next frame-wait point.
    void Wake(const std::vector<TaskId>& waiters);

    // Called by the player.
    void ResumeFixed();
    void ResumeFrame(double time, double realtime);
    void ResumeEndOfFrame();

private:
    // Frame and timed waits resume no earlier than the frame after they began.
    struct Waiting {
        TaskId id;
        int frame;
        double wakeAt;
        bool realtime;
    };
    CoroutineTask* Get(TaskId id);
    void Resume(CoroutineTask* task);
    void Free(CoroutineTask* task);
    static void LogError(const CoroutineTask* task, const std::exception_ptr& error);
    void ReleaseOwner(CoroutineTask* task);
    void StopTask(CoroutineTask* task);
    void ResumeAll(std::vector<TaskId>& list);

    std::vector<std::unique_ptr<CoroutineTask>> _tasks;
    std::vector<int> _free;
    // _fixed: due at the end of the coming fixed step; _fixedNext: begun inside the current step, due at the
    // end of the one after it.
    std::vector<TaskId> _fixed, _fixedNext, _endOfFrame, _ids;
    std::vector<Waiting> _frame, _frameKeep;
    std::size_t _live = 0;
};

} // namespace Engine
