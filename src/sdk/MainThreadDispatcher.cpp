/*
 * Puts actions on the running player's own queue and stores nothing itself. Both QueueOnMainThread
 * forms reject an empty action, then go through Queue(), where a missing player or a wrong thread
 * becomes an exception.
 */
#include "sdk/MainThreadDispatcher.h"

#include "engine/loop/Player.h"

#include <stdexcept>

namespace Game {

std::shared_ptr<Engine::MainThreadQueue> MainThreadDispatcher::Queue() {
    Engine::Player* player = Engine::Player::Current();
    if (!player) throw std::logic_error("MainThreadDispatcher: no player is running");
    if (!player->mainThread().IsMainThread())
        throw std::logic_error("MainThreadDispatcher: the queue is first reached on the main thread");
    return player->mainThreadQueue();
}

void MainThreadDispatcher::QueueOnMainThread(std::function<void()> action) {
    if (!action) throw std::invalid_argument("MainThreadDispatcher.QueueOnMainThread: action is empty");
    Queue()->Post(std::move(action));
}

void MainThreadDispatcher::QueueOnMainThread(std::function<void()> action, float time) {
    if (!action) throw std::invalid_argument("MainThreadDispatcher.QueueOnMainThread: action is empty");
    // Zero, negative and NaN delays all fail this test, so a time of 0.0f posts an immediate
    // action, not a delayed one.
    if (time > 0.0f)
        Queue()->PostDelayed(std::move(action), time);
    else
        Queue()->Post(std::move(action));
}

// The item stays intact: its action is copied into the by-value parameter, so one item can be
// queued repeatedly.
void MainThreadDispatcher::QueueItem(const DelayedQueueItem& item) {
    QueueOnMainThread(item.action, static_cast<float>(item.time));
}

} // namespace Game
