#include "engine/loop/AsyncOperation.h"

#include "engine/core/Debug.h"
#include "engine/loop/Player.h"

namespace Engine {

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (_done)
        callback(*this);
    else
        _callbacks.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    if (_done) return;
    _done = true;
    _progress = 1.0f;
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto& callback : callbacks) {
        try {
            callback(*this);
        } catch (const std::exception& e) {
            Debug::LogException(e, "completion of an asynchronous operation");
        }
    }
    if (Player* player = Player::Current()) player->scheduler().Wake(_waiters);
    _waiters.clear();
}

} // namespace Engine
