#pragma once

#include <functional>

namespace Engine {

// Runs `work` on the main thread in a later frame than the current one (in the hand-over phase of the
// current player). Without a player it runs at once: tools and tests that have no frame loop.
void RunNextFrame(std::function<void()> work);

} // namespace Engine
