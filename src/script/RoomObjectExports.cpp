// The battle-room base component as scripts and content see it.
#include "battle/room/RoomObject.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

namespace Game {

ENGINE_DECLARE(RoomObjectExports) {
    Engine::DeclareComponent<RoomObject>("Game.RoomObject")
        .Base<Engine::Behaviour>()
        .Field<&RoomObject::ObjId>("ObjId")
        .Authored();
}

} // namespace Game
