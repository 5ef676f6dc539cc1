/*
 * Holds the process's replay hook as an unowned pointer, initially null.
 */
#include "net/NetReplayHook.h"

namespace Game::Net {

namespace {
INetReplay* s_replay = nullptr;
}

INetReplay* NetReplay() {
    return s_replay;
}

void SetNetReplay(INetReplay* replay) {
    s_replay = replay;
}

} // namespace Game::Net
