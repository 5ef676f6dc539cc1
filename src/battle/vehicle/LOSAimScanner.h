#pragma once

#include "battle/vehicle/CollisionInfo.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Engine {
class Collider;
}

namespace Game {

class TurretBase;

// A line-of-sight turret's aiming sheet: a zero-thickness trigger that follows the turret's yaw node and
// counts, per vehicle, the colliders inside it.
class LOSAimScanner : public Engine::Behaviour {
public:
    Engine::Ref<TurretBase> Turret;
    // By vehicle Guid; records are made on first contact and kept for the whole battle.
    std::map<std::int64_t, std::shared_ptr<CollisionInfo>> CollisionInfos;

    void SetTurret(Engine::Ref<TurretBase> turret);
    // The records whose vehicle counts as inside the sheet now.
    std::int32_t GetCollisionInfosCount() const;

    void LateUpdate() override;
    void OnTriggerEnter(Engine::Collider* other) override;
    void OnTriggerExit(Engine::Collider* other) override;

    // The clock of the sheet's grace period, milliseconds since the Unix epoch: the player's real time
    // since start-up (the wall clock in a real-time run, whole frames in a deterministic one) anchored to
    // the epoch, unless a test installs its own (null puts the default back).
    using Clock = std::int64_t (*)();
    static void SetClock(Clock clock);
    static std::int64_t Now();

private:
    CollisionInfo* FindOrAddInfo(Engine::Collider* other);

    static inline Clock s_clock = nullptr;
};

} // namespace Game
