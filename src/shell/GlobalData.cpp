/*
 * Implements the cached platform flag and the upkeep of the room object map.
 */
#include "shell/GlobalData.h"

namespace Game {

bool GlobalData::IsMobile() {
    // The platform is asked only while the optional is empty, so a value given to SetIsMobile,
    // even false, stays in force.
    if (!isMobile_) isMobile_ = Engine::Application::IsMobile(Engine::Application::platform());
    return *isMobile_;
}

void GlobalData::AddRoomObj(std::int16_t objId, const Engine::Ref<RoomObject>& trans) {
    if (!trans) return;
    AllRoomObj[objId] = trans;
}

Engine::Ref<RoomObject> GlobalData::GetRoomObj(std::int16_t objId) {
    auto it = AllRoomObj.find(objId);
    return it == AllRoomObj.end() ? Engine::Ref<RoomObject>() : it->second;
}

std::int32_t GlobalData::DeleteRoomObj(std::int16_t objId) {
    AllRoomObj.erase(objId);
    return objId;
}

void GlobalData::ClearAllUnits() {
    AllHUDs.clear();
    AllRoomObj.clear();
}

} // namespace Game
