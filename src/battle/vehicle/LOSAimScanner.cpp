#include "battle/vehicle/LOSAimScanner.h"

#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/loop/Time.h"
#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "util/GameUtil.h"

#include <utility>

namespace Game {

void LOSAimScanner::SetClock(Clock clock) {
    s_clock = clock;
}

std::int64_t LOSAimScanner::Now() {
    if (s_clock != nullptr) return s_clock();
    // The player's real time, anchored once to the epoch: the wall clock in a real-time run, while a
    // deterministic run advances it by whole frames, so the grace periods and a rerun agree.
    const double realtimeMs = Engine::Time::realtimeSinceStartupAsDouble() * 1000.0;
    static const std::int64_t epochAtStart = GameUtil::GetTime() - static_cast<std::int64_t>(realtimeMs);
    return epochAtStart + static_cast<std::int64_t>(realtimeMs);
}

void LOSAimScanner::SetTurret(Engine::Ref<TurretBase> turret) {
    Turret = std::move(turret);
}

std::int32_t LOSAimScanner::GetCollisionInfosCount() const {
    const std::int64_t now = Now();
    std::int32_t count = 0;
    for (const auto& entry : CollisionInfos)
        if (entry.second->HasCollision(now)) ++count;
    return count;
}

void LOSAimScanner::LateUpdate() {
    TurretBase* turret = Turret.get();
    if (turret == nullptr) {
        // The sheet belongs to its turret and goes with it; a sheet never given one just waits.
        if (Turret.controlBlock() != nullptr) Engine::Object::Destroy(gameObject());
        return;
    }
    if (GlobalData::AllRoomObj.empty()) return;
    const Engine::Transform* yaw = turret->Turret.get();
    if (yaw == nullptr) return;
    transform()->SetPositionAndRotation(yaw->position(), yaw->rotation());
}

CollisionInfo* LOSAimScanner::FindOrAddInfo(Engine::Collider* other) {
    if (Turret == nullptr || other == nullptr) return nullptr;
    TankUnit* unit = other->GetComponentInParent<TankUnit>(true);
    if (unit == nullptr) return nullptr;
    auto found = CollisionInfos.find(unit->Guid);
    if (found == CollisionInfos.end())
        found =
            CollisionInfos.emplace(unit->Guid, std::make_shared<CollisionInfo>(Engine::Ref<TankUnit>(unit)))
                .first;
    return found->second.get();
}

void LOSAimScanner::OnTriggerEnter(Engine::Collider* other) {
    CollisionInfo* info = FindOrAddInfo(other);
    if (info == nullptr) return;
    info->Timestamp = 0;
    ++info->RefCount;
}

void LOSAimScanner::OnTriggerExit(Engine::Collider* other) {
    CollisionInfo* info = FindOrAddInfo(other);
    if (info == nullptr) return;
    if (info->RefCount > 0 && --info->RefCount > 0) return;
    // The last collider left (or the count had gone wrong): the grace period starts now.
    info->RefCount = 0;
    info->Timestamp = Now();
}

} // namespace Game
