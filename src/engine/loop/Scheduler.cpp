/*
 * Keeps coroutines in reusable slots and resumes them when the wait they queued comes due. A new
 * coroutine runs at once until it first suspends; the wait methods file its id in a list, and the
 * resume methods, called at set points of the frame, work through those lists. Entries are ids
 * with a generation rather than pointers, so those of a stopped coroutine go stale and are
 * skipped.
 */
#include "engine/loop/Scheduler.h"

#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"

#include <stdexcept>

namespace Engine {

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    // Freeing a task calls its owner, so the owners of coroutines still live must exist at this
    // point.
    for (auto& task : _tasks)
        if (task->root) Free(task.get());
}

CoroutineTask* Scheduler::Get(TaskId id) {
    if (id.slot < 0 || static_cast<std::size_t>(id.slot) >= _tasks.size()) return nullptr;
    CoroutineTask* task = _tasks[static_cast<std::size_t>(id.slot)].get();
    // The generation rises on both start and free. A slot running at 5 becomes 6 when freed and 7
    // when reused, so an old id holding 5 no longer matches.
    return (task->root && task->id.generation == id.generation) ? task : nullptr;
}

CoroutineHandle Scheduler::Start(CoroutineOwner* owner, Coroutine routine) {
    Coroutine::Handle handle = routine.release();
    if (!handle) return {};
    CoroutineTask* task;
    if (!_free.empty()) {
        task = _tasks[static_cast<std::size_t>(_free.back())].get();
        _free.pop_back();
    } else {
        // Each record is allocated separately because the promise keeps a pointer to it, which
        // must survive growth of the vector.
        _tasks.push_back(std::make_unique<CoroutineTask>());
        task = _tasks.back().get();
        task->id.slot = static_cast<int>(_tasks.size() - 1);
    }
    task->root = handle;
    task->current = handle;
    task->owner = owner;
    task->stopRequested = false;
    ++task->id.generation;
    handle.promise().task = task;
    ++_live;
    if (owner) owner->Started(this);
    // Copied before the first run: the coroutine may finish inside Resume, and the freed slot then
    // has a new generation or even a new coroutine.
    TaskId id = task->id;
    Resume(task);
    return CoroutineHandle{id};
}

void Scheduler::Resume(CoroutineTask* task) {
    task->running = true;
    task->current.resume();
    task->running = false;
    // Completion is tested before the stop request, so an error from a coroutine stopped during
    // its own run is still logged, though without its owner, which StopTask has released.
    if (task->root.done()) {
        if (std::exception_ptr error = task->root.promise().error) LogError(task, error);
        Free(task);
    } else if (task->stopRequested) {
        Free(task);
    }
}

void Scheduler::LogError(const CoroutineTask* task, const std::exception_ptr& error) {
    // Named like a failing hook: "coroutine of <type> on '<object>'".
    const Object* object = task->owner ? task->owner->object() : nullptr;
    const auto* component = dynamic_cast<const Component*>(object);
    std::string where = "coroutine";
    if (object && !component) where += " of " + object->ToString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (component) return detail::LogHookError(component, component->type(), "coroutine", &e);
        Debug::LogException(e, where);
    } catch (...) {
        if (component) return detail::LogHookError(component, component->type(), "coroutine", nullptr);
        Debug::LogError(where + ": unknown error");
    }
}

void Scheduler::Free(CoroutineTask* task) {
    // The handle is kept locally and the frame destroyed last. Destructors of the coroutine's
    // locals may call back into the scheduler, and by then the slot is already consistent and
    // reusable.
    Coroutine::Handle root = task->root;
    task->root = {};
    task->current = {};
    ReleaseOwner(task);
    ++task->id.generation; // stale entries in the wait lists are skipped
    _free.push_back(task->id.slot);
    --_live;
    root.destroy(); // nested frames go with it
}

void Scheduler::StopTask(CoroutineTask* task) {
    // Destroying a frame that is still executing is undefined behaviour, so only a suspended task
    // is freed at once.
    if (!task->running) {
        Free(task);
        return;
    }
    // Stopped from inside its own run (its owner may be going away): let go of the owner now and free the
    // frames once the run returns.
    task->stopRequested = true;
    ReleaseOwner(task);
}

// Clearing the pointer makes a second call do nothing: after StopTask has released a running
// task's owner, the later Free does not report the end again.
void Scheduler::ReleaseOwner(CoroutineTask* task) {
    if (task->owner) task->owner->Ended();
    task->owner = nullptr;
}

void Scheduler::Stop(CoroutineHandle handle, const CoroutineOwner* owner) {
    // A finished or stale handle, or one started by a different owner, is ignored silently.
    if (CoroutineTask* task = Get(handle.id); task && (!owner || task->owner == owner)) StopTask(task);
}

void Scheduler::StopAll(CoroutineOwner& owner) {
    for (auto& task : _tasks)
        if (task->root && task->owner == &owner) StopTask(task.get());
}

void Scheduler::WaitFrame(CoroutineTask* task) {
    _frame.push_back({task->id, Time::frameCount(), 0.0, false});
}

void Scheduler::WaitSeconds(CoroutineTask* task, float seconds, bool realtime) {
    double now = realtime ? Time::realtimeSinceStartupAsDouble() : Time::timeAsDouble();
    _frame.push_back({task->id, Time::frameCount(), now + seconds, realtime});
}

void Scheduler::WaitFixed(CoroutineTask* task) {
    // Always the next step: a loop that waits once per pass from FixedUpdate gets one step per wait.
    (Time::inFixedTimeStep() ? _fixedNext : _fixed).push_back(task->id);
}

void Scheduler::WaitEndOfFrame(CoroutineTask* task) {
    _endOfFrame.push_back(task->id);
}

void Scheduler::WaitAsync(CoroutineTask* task, AsyncOperation& operation) {
    operation._waiters.push_back(task->id);
}

void Scheduler::Wake(const std::vector<TaskId>& waiters) {
    // Due at the next frame-wait point, even within the frame that completed the operation.
    for (TaskId id : waiters)
        _frame.push_back({id, -1, 0.0, false});
}

void Scheduler::ResumeAll(std::vector<TaskId>& list) {
    // The list is emptied before anything resumes, so a coroutine that waits again joins the next
    // round instead of extending this one. Each id is looked up just before its turn because an
    // earlier coroutine may have stopped it.
    _ids.clear();
    _ids.swap(list);
    for (TaskId id : _ids)
        if (CoroutineTask* task = Get(id)) Resume(task);
    _ids.clear();
}

// Call this while the fixed-step flag is set, as RunFrame does. Waits begun during the resume then
// go to _fixedNext and become the next step's list; any filed in _fixed would be cleared after the
// swap.
void Scheduler::ResumeFixed() {
    ResumeAll(_fixed);
    _fixed.swap(_fixedNext); // both keep their capacity
    _fixedNext.clear();
}

void Scheduler::ResumeEndOfFrame() {
    ResumeAll(_endOfFrame);
}

void Scheduler::ResumeFrame(double time, double realtime) {
    int frame = Time::frameCount();
    _frameKeep.clear();
    _frameKeep.swap(_frame);
    // _frameKeep now holds this round; waits queued while resuming land in _frame.
    _ids.clear();
    std::size_t kept = 0;
    for (const Waiting& w : _frameKeep) {
        if (!Get(w.id)) continue;
        // A 0.5 s wait begun in frame 10 at time 2.0 is due in the first later frame whose time
        // reaches 2.5. The frame of -1 that Wake stores passes the first test straight away.
        bool due = w.frame < frame && (w.realtime ? realtime >= w.wakeAt : time >= w.wakeAt);
        if (due)
            _ids.push_back(w.id);
        else
            _frameKeep[kept++] = w;
    }
    _frameKeep.resize(kept);
    // Nothing has resumed yet, so the waits kept go back ahead of new ones and hold their order.
    for (const Waiting& w : _frameKeep)
        _frame.push_back(w);
    std::vector<TaskId> due;
    due.swap(_ids);
    for (TaskId id : due)
        if (CoroutineTask* task = Get(id)) Resume(task);
    due.clear();
    _ids.swap(due); // keep the capacity
}

CoroutineHandle StartCoroutine(Behaviour& owner, Coroutine routine) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("StartCoroutine: no running player");
    const GameObject* go = owner.gameObject();
    if (!go || !go->activeInHierarchy())
        throw std::logic_error("StartCoroutine: coroutine couldn't be started because the game object '" +
                               (go ? go->name() : std::string()) + "' is inactive");
    return player->scheduler().Start(&owner.coroutineOwner(), std::move(routine));
}

// With no running player this does nothing, where StartCoroutine throws. Passing the owner keeps
// one behaviour from stopping another's coroutine.
void StopCoroutine(Behaviour& owner, CoroutineHandle handle) {
    if (Player* player = Player::Current()) player->scheduler().Stop(handle, &owner.coroutineOwner());
}

} // namespace Engine
