#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace Engine {

struct TaskId {
    int slot = -1;
    unsigned generation = 0;
};

// Work that completes later on the main thread (a load, a web request). Coroutines may wait on it.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation();

    bool isDone() const { return _done; }
    float progress() const { return _done ? 1.0f : _progress; }
    void SetProgress(float value) { _progress = value; }
    // Called once on completion, or at once when already done.
    void OnCompleted(std::function<void(AsyncOperation&)> callback);
    // Marks the operation done, runs the completion callbacks and wakes the waiting coroutines, which resume
    // at the next frame-wait point. Main thread only.
    void Complete();

private:
    friend class Scheduler;
    bool _done = false;
    float _progress = 0.0f;
    std::vector<std::function<void(AsyncOperation&)>> _callbacks;
    std::vector<TaskId> _waiters;
};

} // namespace Engine
