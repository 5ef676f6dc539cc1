#pragma once

#include "engine/loop/MainThreadQueue.h"

#include <functional>
#include <memory>

namespace Game {

// A delayed item of the dispatch queue: the game time it is due at and its action.
using DelayedQueueItem = Engine::MainThreadQueue::DelayedItem;

// The main-thread dispatch queue as the game uses it: a front over the player's own hand-over queue, which
// the frame loop runs once a frame before Update. Immediate actions run in the order posted, then delayed
// ones that are due by game time; what is posted while a pass runs waits for the next frame.
class MainThreadDispatcher {
public:
    MainThreadDispatcher() = delete;

    // The running player's queue. Main thread only: a worker keeps the queue it was handed there (it stays
    // valid, closed, once the player is gone). Throws std::logic_error when no player runs or when called
    // off the main thread.
    static std::shared_ptr<Engine::MainThreadQueue> Queue();
    // Main thread. Throws std::invalid_argument for an empty action.
    static void QueueOnMainThread(std::function<void()> action);
    static void QueueOnMainThread(std::function<void()> action, float time);
    // Posts the item's action `item.time` seconds of game time from now.
    static void QueueItem(const DelayedQueueItem& item);
};

} // namespace Game
