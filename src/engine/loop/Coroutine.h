#pragma once

#include "engine/loop/AsyncOperation.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

namespace Engine {

class Behaviour;
class Coroutine;
struct CoroutineTask;

// A script-style enumerator: MoveNext advances one step, Current says what the step waits on.
class IEnumerator;

// What one step of a waiting operation waits on. Also awaitable in a coroutine (`co_await instruction`).
class YieldInstruction {
public:
    enum class Kind { NextFrame, Seconds, SecondsRealtime, FixedUpdate, EndOfFrame, Async, Enumerator };

    YieldInstruction() = default; // the next frame
    static YieldInstruction NextFrame() { return {}; }
    static YieldInstruction WaitForSeconds(float seconds) { return {Kind::Seconds, seconds}; }
    static YieldInstruction WaitForSecondsRealtime(float seconds) { return {Kind::SecondsRealtime, seconds}; }
    static YieldInstruction WaitForFixedUpdate() { return {Kind::FixedUpdate, 0.0f}; }
    static YieldInstruction WaitForEndOfFrame() { return {Kind::EndOfFrame, 0.0f}; }
    static YieldInstruction WaitFor(std::shared_ptr<AsyncOperation> operation);
    static YieldInstruction WaitFor(std::shared_ptr<IEnumerator> enumerator);

    Kind kind() const { return _kind; }
    float seconds() const { return _seconds; }
    const std::shared_ptr<AsyncOperation>& operation() const { return _operation; }
    const std::shared_ptr<IEnumerator>& enumerator() const { return _enumerator; }

    struct Awaiter;
    Awaiter operator co_await() const;

private:
    YieldInstruction(Kind kind, float seconds) : _kind(kind), _seconds(seconds) {}
    Kind _kind = Kind::NextFrame;
    float _seconds = 0.0f;
    std::shared_ptr<AsyncOperation> _operation;
    std::shared_ptr<IEnumerator> _enumerator;
};

class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual YieldInstruction Current() = 0;
};

// A waiting operation written as a C++20 coroutine returning Coroutine. It runs only when started on a
// behaviour (StartCoroutine, Scheduler.h) or awaited from another running coroutine (nested).
class Coroutine {
public:
    struct promise_type {
        CoroutineTask* task = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle handle) : _handle(handle) {}
    Coroutine(Coroutine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Coroutine& operator=(Coroutine&& other) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine();

    bool valid() const { return static_cast<bool>(_handle); }
    bool done() const { return !_handle || _handle.done(); }

    // Nested wait: runs the inner coroutine at once and resumes the outer one when it ends; an error in the
    // inner one is rethrown in the outer one.
    struct Awaiter {
        Handle inner;
        bool await_ready() const noexcept { return !inner || inner.done(); }
        std::coroutine_handle<> await_suspend(Handle outer) noexcept;
        void await_resume() const;
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{_handle}; }

    Handle release() { return std::exchange(_handle, {}); }
    Handle handle() const { return _handle; }

private:
    Handle _handle;
};

// Runs an enumerator's steps as a coroutine.
Coroutine RunEnumerator(std::shared_ptr<IEnumerator> enumerator);

struct YieldInstruction::Awaiter {
    YieldInstruction instruction;
    Coroutine nested; // the enumerator's steps, for Kind::Enumerator
    bool await_ready();
    std::coroutine_handle<> await_suspend(Coroutine::Handle waiting);
    void await_resume() const;
};

inline YieldInstruction::Awaiter YieldInstruction::operator co_await() const {
    return Awaiter{*this, {}};
}

// Handle to a started coroutine, for StopCoroutine; stale once it ends.
struct CoroutineHandle {
    TaskId id;
    bool valid() const { return id.slot >= 0; }
};

// A behaviour's coroutines: they run on the current player's scheduler and belong to the behaviour.
// StartCoroutine runs the routine at once up to its first wait; it throws std::logic_error when there is no
// player or the behaviour's object is not active in the hierarchy. StopCoroutine stops one the behaviour
// started; a stale handle does nothing.
CoroutineHandle StartCoroutine(Behaviour& owner, Coroutine routine);
void StopCoroutine(Behaviour& owner, CoroutineHandle handle);

} // namespace Engine
