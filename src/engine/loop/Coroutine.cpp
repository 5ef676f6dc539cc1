/*
 * Lets coroutines wait for frames, times, asynchronous operations and one another. Awaiting an
 * instruction hands the task to the current player's scheduler, while awaiting a coroutine or
 * enumerator jumps straight into the inner one and returns to the outer one when it ends.
 * Throughout, the task's current handle is moved to the innermost coroutine, the one to resume
 * next. The last part lets script tables act as enumerators and exposes the instructions to
 * scripts.
 */
#include "engine/loop/Coroutine.h"

#include "engine/loop/Player.h"
#include "engine/loop/Scheduler.h"

#include <stdexcept>

namespace Engine {

YieldInstruction YieldInstruction::WaitFor(std::shared_ptr<AsyncOperation> operation) {
    // A null operation becomes a one-frame wait, so an instruction of kind Async made here has an
    // operation and the awaiter can use it without a check.
    if (!operation) return NextFrame();
    YieldInstruction y(Kind::Async, 0.0f);
    y._operation = std::move(operation);
    return y;
}

YieldInstruction YieldInstruction::WaitFor(std::shared_ptr<IEnumerator> enumerator) {
    if (!enumerator) return NextFrame();
    YieldInstruction y(Kind::Enumerator, 0.0f);
    y._enumerator = std::move(enumerator);
    return y;
}

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
    if (this != &other) {
        // The old frame is destroyed before the new one is taken over. Emptying the other object
        // leaves a single owner, so no frame is destroyed twice.
        if (_handle) _handle.destroy();
        _handle = std::exchange(other._handle, {});
    }
    return *this;
}

Coroutine::~Coroutine() {
    if (_handle) _handle.destroy();
}

// Runs when a coroutine body has ended. A nested one makes its outer coroutine current again and
// resumes it by returning its handle, which keeps the stack from growing over long chains. An
// outermost one returns control to whoever resumed it; its frame stays suspended, so its error can
// still be read.
std::coroutine_handle<>
Coroutine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.task) p.task->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

// Links both coroutines before the inner one starts. The inner one may wait at once, and a wait
// without a task throws.
std::coroutine_handle<> Coroutine::Awaiter::await_suspend(Handle outer) noexcept {
    promise_type& p = inner.promise();
    p.continuation = outer;
    p.task = outer.promise().task;
    if (p.task) p.task->current = inner;
    return inner;
}

// Runs inside the outer coroutine, so an error stored by the inner one surfaces at the co_await
// expression. An empty handle skips suspension and arrives here too, hence the test.
void Coroutine::Awaiter::await_resume() const {
    if (inner && inner.promise().error) std::rethrow_exception(inner.promise().error);
}

// The pointer is taken by value so that the coroutine frame keeps the enumerator alive across
// waits; a reference could dangle.
Coroutine RunEnumerator(std::shared_ptr<IEnumerator> enumerator) {
    while (enumerator->MoveNext())
        co_await enumerator->Current();
}

namespace {
Scheduler& CurrentScheduler() {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("coroutine wait: no running player");
    return player->scheduler();
}
} // namespace

bool YieldInstruction::Awaiter::await_ready() {
    switch (instruction.kind()) {
    case Kind::Async:
        // A finished operation continues at once, without spending a frame.
        return instruction.operation()->isDone();
    case Kind::Enumerator:
        // Only creates the coroutine, which starts suspended; await_suspend starts it. It is
        // stored in the awaiter so that its frame lasts for the whole wait.
        nested = RunEnumerator(instruction.enumerator());
        return false;
    default:
        return false;
    }
}

std::coroutine_handle<> YieldInstruction::Awaiter::await_suspend(Coroutine::Handle waiting) {
    CoroutineTask* task = waiting.promise().task;
    if (!task) throw std::logic_error("coroutine wait outside a started coroutine");
    // Set before the task is handed over, so that the scheduler resumes this coroutine and not one
    // that ran earlier.
    task->current = waiting;
    Scheduler& scheduler = CurrentScheduler();
    switch (instruction.kind()) {
    case Kind::NextFrame:
        scheduler.WaitFrame(task);
        break;
    case Kind::Seconds:
        scheduler.WaitSeconds(task, instruction.seconds(), false);
        break;
    case Kind::SecondsRealtime:
        scheduler.WaitSeconds(task, instruction.seconds(), true);
        break;
    case Kind::FixedUpdate:
        scheduler.WaitFixed(task);
        break;
    case Kind::EndOfFrame:
        scheduler.WaitEndOfFrame(task);
        break;
    case Kind::Async:
        scheduler.WaitAsync(task, *instruction.operation());
        break;
    case Kind::Enumerator:
        // No scheduler wait is registered here: the enumerator's first step runs immediately and
        // registers its own.
        return Coroutine::Awaiter{nested.handle()}.await_suspend(waiting);
    }
    // Nothing more to run now, so control goes back to the code that resumed the task.
    return std::noop_coroutine();
}

void YieldInstruction::Awaiter::await_resume() const {
    if (instruction.kind() == Kind::Enumerator) Coroutine::Awaiter{nested.handle()}.await_resume();
}

} // namespace Engine

#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"

namespace Engine {
namespace R = Reflect;

namespace {
// A waiting operation written in script: MoveNext advances, the field Current says what to wait on
// (a wait instruction, or a nested coroutine or enumerator table waited on to its end; anything else
// waits one frame).
class ScriptEnumerator final : public IEnumerator {
public:
    explicit ScriptEnumerator(std::shared_ptr<R::ScriptTable> t) : _t(std::move(t)) {}
    bool MoveNext() override { return R::CallTable<bool>(*_t, "MoveNext"); }
    YieldInstruction Current() override {
        // Raw storage that holds no object until Read succeeds, which is why the result is taken
        // out only in that case.
        alignas(std::max_align_t) unsigned char slot[sizeof(YieldInstruction) > sizeof(std::string)
                                                         ? sizeof(YieldInstruction)
                                                         : sizeof(std::string)];
        if (_t->Read("Current", R::detail::TypeRefOf<YieldInstruction>(), slot))
            return R::detail::TakeResult<YieldInstruction>(slot);
        if (auto nested = R::ReadField<std::shared_ptr<IEnumerator>>(*_t, "Current", nullptr))
            return YieldInstruction::WaitFor(std::move(nested));
        return YieldInstruction::NextFrame();
    }

private:
    std::shared_ptr<R::ScriptTable> _t;
};

} // namespace

ENGINE_DECLARE(YieldInstruction) {
    R::Record<IEnumerator>("Engine.IEnumerator")
        .ScriptAdapter<ScriptEnumerator>()
        .Method<&IEnumerator::MoveNext>("MoveNext")
        .Property("Current", [](const IEnumerator& e) { return const_cast<IEnumerator&>(e).Current(); });
    using Y = YieldInstruction;
    R::Value<Y>("Engine.YieldInstruction")
        .Static<&Y::NextFrame>("NextFrame")
        .Static<&Y::WaitForSeconds>("WaitForSeconds", {"seconds"})
        .Static<&Y::WaitForSecondsRealtime>("WaitForSecondsRealtime", {"seconds"})
        .Static<&Y::WaitForFixedUpdate>("WaitForFixedUpdate")
        .Static<&Y::WaitForEndOfFrame>("WaitForEndOfFrame")
        .Static("WaitFor",
                [](std::shared_ptr<IEnumerator> routine) { return Y::WaitFor(std::move(routine)); });
}

} // namespace Engine
