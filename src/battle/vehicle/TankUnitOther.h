#pragma once

#include "battle/vehicle/TankUnit.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/physics/RaycastHit.h"

#include <array>
#include <cstdint>

namespace Engine {
class GameObject;
class NavMeshAgent;
} // namespace Engine

namespace Game {

// Every vehicle but the player's: a remote player's (following network poses) or a computer-driven one,
// for which it wraps a navigation agent and measures what the scripts' driving logic needs. The scripts
// decide and drive it with SetInput; this only measures.
class TankUnitOther : public TankUnit {
public:
    static constexpr std::size_t TARGET_TEST_HITS = 5;

    // Horizontal (x, z) positions of the own gun base and of the attack target's aimed point at the last
    // GetInputs.
    Engine::Vector2 tankGun2DPos;
    Engine::Vector2 target2DPos;
    // Lives on a separate object given by the scripts.
    Engine::Ref<Engine::NavMeshAgent> NavMeshAgent;
    Engine::Ref<Engine::GameObject> MoveTarget;
    Engine::Ref<Engine::GameObject> AttackTarget;
    // The vehicle on AttackTarget, absent when it has none.
    Engine::Ref<TankUnit> AttackTargetUnit;
    // Results of the last blocking test.
    bool AttackTargetBlocked = false;
    bool AttackTargetBlockedByStatic = false;
    std::array<Engine::RaycastHit, TARGET_TEST_HITS> TargetTestRayHits;

    void SetNavMeshAgent(Engine::GameObject* agentObject);
    void AISetMoveTarget(Engine::GameObject* moveTarget);
    void AISetAttackTarget(Engine::GameObject* attackTarget);
    void AIStartMove(bool resetAgentPosition);
    void AIStopMove(bool resetAgentPosition);
    void AINavAgentStart(bool resetAgentPosition);
    void AINavAgentStop(bool resetAgentPosition);
    // Whether the gun's present line to the attack target is blocked, and whether by scenery.
    void CheckAttackTargetBlocked();
    void GetInputs(float& toAgentAngle, float& toAttackTargetYAngle, float& axisY, float& toAgent2DDistance,
                   float& toAgent3DDistance, float& attackTargetDistance, float& moveTargetDistance,
                   bool& attackTargetBlocked, bool& attackTargetBlockedByStatic);

    void SetStandPoint(float pointX, float pointY, float pointZ, float angleX, float angleY, float angleZ,
                       float turretAngleY, float gunAngleX, float velocity) override;
    bool HasAimedTarget() override;
    void GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) override;

    void FixedUpdate() override;
};

} // namespace Game
