#pragma once

#include "net/NetDataEvent.h"
#include "net/NetStatusEvent.h"

#include <functional>
#include <memory>

namespace Game {

// The scripts' handlers for the game-server connection, called on the main thread from the per-frame
// drain. The record is valid only during the call: it goes back to its pool afterwards.
using LuaNetDataEventHandle = std::function<void(const std::shared_ptr<Events::NetDataEvent>& _event)>;
using LuaNetStatusEventHandle = std::function<void(const std::shared_ptr<Events::NetStatusEvent>& _event)>;

} // namespace Game
