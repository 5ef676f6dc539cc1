#pragma once

#include "battle/room/RoomObject.h"

#include <cstdint>
#include <string_view>

namespace Game {

// A battle-room object that belongs to a player or unit and fights for a side.
class Unit : public RoomObject {
public:
    // The player or unit the object belongs to.
    std::int64_t Guid = 0;
    // Side; equal groups are allies.
    std::int32_t Group = 0;
    // A TankStateType value; -1 until the scripts first set one.
    std::int32_t State = -1;

    // Puts this object and all its descendants on the named layer.
    void SetLayerOnAll(std::string_view layerName);
};

} // namespace Game
