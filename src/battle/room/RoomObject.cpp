#include "battle/room/RoomObject.h"

#include "util/GameUtil.h"

namespace Game {

void RoomObject::Start() {
    GameUtil::FixShaders(gameObject());
}

} // namespace Game
