#pragma once

namespace Engine {

class Object;
class CoroutineOwner;

// Stops coroutines for their owner; the scheduler that runs them implements it.
class ICoroutineStopper {
public:
    virtual void StopAll(CoroutineOwner& owner) = 0;

protected:
    ~ICoroutineStopper() = default;
};

// The record a scheduler keeps per owner of coroutines (a behaviour, a script host): who to name in errors
// and how many coroutines still run, so teardown can skip the scheduler when there are none.
class CoroutineOwner {
public:
    explicit CoroutineOwner(const Object* object) : _object(object) {}
    CoroutineOwner(const CoroutineOwner&) = delete;
    CoroutineOwner& operator=(const CoroutineOwner&) = delete;
    ~CoroutineOwner() { StopAll(); }

    const Object* object() const { return _object; }
    int running() const { return _running; }
    void StopAll() {
        if (_running > 0 && _scheduler) _scheduler->StopAll(*this);
    }

    // Kept by the scheduler.
    void Started(ICoroutineStopper* scheduler) {
        _scheduler = scheduler;
        ++_running;
    }
    void Ended() {
        if (--_running == 0) _scheduler = nullptr;
    }

private:
    const Object* _object;
    ICoroutineStopper* _scheduler = nullptr;
    int _running = 0;
};

} // namespace Engine
