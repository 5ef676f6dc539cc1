#pragma once

#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>

namespace Game {

// Base of every object the battle room knows by id (vehicles, trigger volumes). The scripts, not this
// component, enter it into GlobalData.AllRoomObj.
class RoomObject : public Engine::Behaviour {
public:
    // Id within the battle room; set by whoever initialises the object.
    std::int16_t ObjId = 0;
    // One reusable wait for the next fixed step, shared by the object's background loops.
    Engine::YieldInstruction WaitForFixedUpdate = Engine::YieldInstruction::WaitForFixedUpdate();

    // Shaders of archive assets are re-resolved against this build's registry once the object starts.
    void Start() override;
};

} // namespace Game
