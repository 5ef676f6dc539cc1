/*
 * Keeps room objects and HUDs in two maps by 16-bit id and caches the platform test. The add
 * functions ignore empty references, so they cannot be used to clear an entry.
 */
#include "shell/GlobalData.h"

#include "engine/reflect/TypeInfo.h"

#include <fmt/format.h>
#include <stdexcept>

namespace Game {

bool GlobalData::IsMobile() {
    // An unset optional means no value yet; one given through SetIsMobile, even false, stops the
    // platform lookup.
    if (!isMobile_) isMobile_ = Engine::Application::IsMobile(Engine::Application::platform());
    return *isMobile_;
}

void GlobalData::AddRoomObj(std::int16_t objId, const Engine::Ref<RoomObject>& trans) {
    if (!trans) return;
    // Replaces an entry already held under this id.
    AllRoomObj[objId] = trans;
}

Engine::Ref<RoomObject> GlobalData::GetRoomObj(std::int16_t objId) {
    // Uses find because operator[] would insert an empty entry for an unknown id.
    auto it = AllRoomObj.find(objId);
    return it == AllRoomObj.end() ? Engine::Ref<RoomObject>() : it->second;
}

std::int32_t GlobalData::DeleteRoomObj(std::int16_t objId) {
    AllRoomObj.erase(objId);
    return objId;
}

void GlobalData::AddHUD(std::int16_t objId, const Engine::Ref<Engine::Behaviour>& hud) {
    Engine::Behaviour* live = hud.get();
    if (!live) return;
    // The HUD type is declared by the interface layer above this one, so it is checked by its declaration.
    const Engine::Reflect::TypeInfo* want = Engine::Reflect::Registry::Find("Game.HUD");
    const Engine::Reflect::TypeInfo* have = Engine::Reflect::Registry::TypeOfObject(*live);
    // An undeclared HUD type throws too, since nothing can then be checked against it.
    if (!want || !have || !have->IsA(*want))
        throw std::invalid_argument(fmt::format("GlobalData.AddHUD: hud for objId {} is a {}, not a HUD",
                                                objId, have ? have->name : std::string("undeclared type")));
    AllHUDs[objId] = hud;
}

Engine::Ref<Engine::Behaviour> GlobalData::GetHUD(std::int16_t objId) {
    auto it = AllHUDs.find(objId);
    return it == AllHUDs.end() ? Engine::Ref<Engine::Behaviour>() : it->second;
}

void GlobalData::ClearAllUnits() {
    AllHUDs.clear();
    AllRoomObj.clear();
}

} // namespace Game
