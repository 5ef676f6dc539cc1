#pragma once

#include "battle/room/RoomObject.h"

namespace Game {

// A trigger volume the battle room knows by id; the scripts enter it with GlobalData.AddRoomObj. It adds
// nothing to RoomObject (a subclass overriding Start must call RoomObject::Start, which fixes the shaders).
class Trigger : public RoomObject {};

} // namespace Game
