/*
 * Defers work by posting a closure that compares the frame count taken at the call with the
 * current one and posts itself again while they are equal. The work moves along each time, so one
 * closure holds it.
 */
#include "engine/assets/NextFrame.h"

#include "engine/loop/Player.h"
#include "engine/loop/Time.h"

namespace Engine {

namespace {

void PostAfter(Player& player, int frame, std::function<void()> work) {
    player.mainThread().Post([&player, frame, work = std::move(work)]() mutable {
        // Posted before this frame's hand-over phase: wait one more frame.
        if (Time::frameCount() == frame)
            PostAfter(player, frame, std::move(work));
        else
            work();
    });
}

} // namespace

void RunNextFrame(std::function<void()> work) {
    Player* player = Player::Current();
    if (!player) {
        work();
        return;
    }
    PostAfter(*player, Time::frameCount(), std::move(work));
}

} // namespace Engine
