#include "engine/loop/AsyncOperation.h"

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/loop/Player.h"

#include <exception>

namespace Engine {

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (_done)
        callback(*this);
    else
        _callbacks.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (_done) return;
    _done = true;
    _progress = 1.0f;
    // Waiters first: whatever a callback does, they resume.
    std::vector<TaskId> waiters = std::move(_waiters);
    _waiters.clear();
    if (Player* player = Player::Current()) player->scheduler().Wake(waiters);
    // A callback may drop the last owner of this operation.
    std::shared_ptr<AsyncOperation> keep = weak_from_this().lock();
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Debug::LogException(e, "completion of an asynchronous operation");
        } catch (...) {
            if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
            Debug::LogError("completion of an asynchronous operation: unknown error");
        }
    }
}

} // namespace Engine
