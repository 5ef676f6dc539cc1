#pragma once

#include "battle/room/RoomObject.h"
#include "engine/app/Application.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/RectTransform.h"
#include "shell/VersionInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Game {

// Process-wide state shared by the host and the scripts, which read and write the fields directly.
// Main thread only, except PushReady (written once by the push service's continuation).
class GlobalData {
public:
    GlobalData() = delete;

    static inline bool PushReady = false;
    static inline bool Downloaded = false;
    static inline std::int64_t Guid = 0;
    static inline std::int32_t GroupId = 0;
    static inline std::string PushToken;
    // Taken from the engine's platform on first use, after the command line has set it; scripts may
    // overwrite it.
    static bool IsMobile();
    static void SetIsMobile(bool isMobile) { isMobile_ = isMobile; }
    static inline std::int32_t ASSETBUNDLE_OFFSET = 18;
    static inline Engine::Ref<Engine::RectTransform> UIRoot;
    static inline std::shared_ptr<Game::VersionInfo> VersionInfo = std::make_shared<Game::VersionInfo>();
    static inline float NavAgentRadius = 0.0f;
    static inline std::map<std::int16_t, Engine::Ref<RoomObject>> AllRoomObj;
    // Head-up displays (HUD components) by room-object id. Held as their behaviour: the shell sits below
    // the interface layer, and AddHUD checks that each entry is a HUD.
    static inline std::map<std::int16_t, Engine::Ref<Engine::Behaviour>> AllHUDs;
    static inline std::int32_t OpMode = -1;
    static inline bool IsBackReverse = false;
    static inline float StickZ_Threshold = 0.15f;
    static inline float Gas_MinThreshold = 0.7f;
    static inline float Gas_MaxThreshold = 1.0f;
    static inline float ForwardStickX_Threshold = 0.15f;
    static inline float ForwardSteer_MinThreshold = 0.7f;
    static inline float ForwardSteer_MaxThreshold = 1.0f;
    static inline float BackStickX_Threshold = 0.15f;
    static inline float BackSteer_MinThreshold = 0.95f;
    static inline float BackSteer_MaxThreshold = 1.0f;
    static inline float StickX_Threshold = 0.15f;
    static inline float Steer_MinThreshold = 0.8f;
    static inline float Steer_MaxThreshold = 1.0f;
    static inline float RigidbodyDrag = 4.0f;
    static inline float BattleCamera_OrbitSensitivity = 5.0f;
    static inline float NetTurretRotate_Sensitivity = 10.0f;
    static inline float NetTurretRotate_Threshold = 0.1f;
    static inline float NetGunRotate_Sensitivity = 10.0f;
    static inline float NetGunRotate_Threshold = 0.1f;
    static inline float NetHullMove_Sensitivity = 10.0f;
    static inline float NetHullMoveDistance_Threshold = 0.1f;
    static inline float NetHullRotate_Sensitivity = 10.0f;
    static inline float NetHullRotation_Threshold = 1.0f;

    // Sets the entry for objId when `trans` is a live object; a missing or destroyed one is ignored.
    static void AddRoomObj(std::int16_t objId, const Engine::Ref<RoomObject>& trans);
    // The entry, or null.
    static Engine::Ref<RoomObject> GetRoomObj(std::int16_t objId);
    // Removes the entry if present; returns objId in every case.
    static std::int32_t DeleteRoomObj(std::int16_t objId);
    // As AddRoomObj, on AllHUDs. Throws std::invalid_argument when `hud` is a live object but not a HUD.
    static void AddHUD(std::int16_t objId, const Engine::Ref<Engine::Behaviour>& hud);
    // The entry, or null.
    static Engine::Ref<Engine::Behaviour> GetHUD(std::int16_t objId);
    // Empties AllHUDs, then AllRoomObj.
    static void ClearAllUnits();

private:
    static inline std::optional<bool> isMobile_;
};

} // namespace Game
