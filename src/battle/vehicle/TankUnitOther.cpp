/*
 * Turns the move and attack targets chosen by the scripts into navigation agent commands and into
 * the numbers their driving logic reads. The move target starts or stops the agent, and the attack
 * target feeds the aiming queries and the gun line test. In AI mode that test runs after the base
 * fixed step and stores two flags; GetInputs copies them beside distances and angles it measures
 * afresh, so the flags can be older than the rest. Targets, agent and turret may be absent at any
 * call, so each use checks them first.
 */
#include "battle/vehicle/TankUnitOther.h"

#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/math/Mathf.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/LayerType.h"
#include "shell/TankControlType.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace Game {

namespace {

// 180 / pi: std::atan(1) is 0.785398 radians, which becomes 45 degrees.
constexpr float DEGREES_PER_RADIAN = 57.29578f;

// Destroyed vehicles count too, so a wreck on the gun line blocks as a vehicle and not as scenery.
bool IsVehicleLayer(int layer) {
    return layer == LayerType::DestroyVehicle || layer == LayerType::GroupVehicle ||
           layer == LayerType::EnemyVehicle || layer == LayerType::MyVehicle;
}

} // namespace

void TankUnitOther::SetNavMeshAgent(Engine::GameObject* agentObject) {
    NavMeshAgent = agentObject ? agentObject->GetComponent<Engine::NavMeshAgent>() : nullptr;
}

void TankUnitOther::AISetMoveTarget(Engine::GameObject* moveTarget) {
    MoveTarget = moveTarget;
    // Null is the way to cancel a move. Both branches pass true, bringing the agent back to the
    // vehicle.
    if (!MoveTarget)
        AIStopMove(true);
    else
        AIStartMove(true);
}

void TankUnitOther::AISetAttackTarget(Engine::GameObject* attackTarget) {
    AttackTarget = attackTarget;
    // Kept so that the fixed step needs no component lookup. A target without a TankUnit is aimed
    // at by its transform position.
    AttackTargetUnit = attackTarget ? attackTarget->GetComponent<TankUnit>() : nullptr;
}

void TankUnitOther::AIStartMove(bool resetAgentPosition) {
    if (MoveTarget)
        AINavAgentStart(resetAgentPosition);
    else
        AIStopMove(resetAgentPosition);
}

void TankUnitOther::AIStopMove(bool resetAgentPosition) {
    if (ChassisBase* chassis = Chassis.get()) chassis->SetInput(0.0f, 0.0f);
    AINavAgentStop(resetAgentPosition);
}

// An agent that is absent counts as disabled: the vehicle still stops, only the agent is left alone.
void TankUnitOther::AINavAgentStart(bool resetAgentPosition) {
    Engine::NavMeshAgent* agent = NavMeshAgent.get();
    if (!agent || !agent->enabled()) return;
    // Warp precedes SetDestination so that the path starts at the vehicle.
    if (resetAgentPosition) agent->Warp(transform()->position());
    agent->Resume();
    // This hands over a position, not the object: a target that moves later needs another call.
    if (const Engine::GameObject* target = MoveTarget.get())
        agent->SetDestination(target->transform()->position());
}

void TankUnitOther::AINavAgentStop(bool resetAgentPosition) {
    Engine::NavMeshAgent* agent = NavMeshAgent.get();
    if (!agent || !agent->enabled()) return;
    // The path is dropped here, so resuming needs a new destination, which AINavAgentStart sets.
    agent->ResetPath();
    agent->Stop();
    if (resetAgentPosition) agent->Warp(transform()->position());
}

void TankUnitOther::SetStandPoint(float pointX, float pointY, float pointZ, float angleX, float angleY,
                                  float angleZ, float turretAngleY, float gunAngleX, float velocity) {
    TankUnit::SetStandPoint(pointX, pointY, pointZ, angleX, angleY, angleZ, turretAngleY, gunAngleX,
                            velocity);
    // Runs after the base call so that the warp uses the position which that call leaves.
    AIStopMove(true);
}

bool TankUnitOther::HasAimedTarget() {
    return AttackTarget != nullptr;
}

void TankUnitOther::GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) {
    const TankUnit* target = AttackTargetUnit.get();
    // A target that is no vehicle gives 0 and the zero point, although HasAimedTarget is true for
    // it.
    objId = target ? target->ObjId : 0;
    aimPoint = target ? target->GetAimedPoint() : Engine::Vector3::zero;
}

void TankUnitOther::FixedUpdate() {
    // Tested before ControlType is read, in case the base step destroys this vehicle.
    const Engine::Ref<TankUnitOther> self(this);
    TankUnit::FixedUpdate();
    // Also for a destroyed vehicle: the scripts still read the last blocking result.
    if (self && ControlType == TankControlType::MODE_AI) CheckAttackTargetBlocked();
}

void TankUnitOther::CheckAttackTargetBlocked() {
    const Engine::GameObject* target = AttackTarget.get();
    const TurretBase* turret = GetCurTurret();
    const Engine::Transform* gun = turret ? turret->Gunbase.get() : nullptr;
    // Without a target, or a gun to test from, there is nothing to shoot at: blocked on both counts.
    if (!target || !gun) {
        AttackTargetBlockedByStatic = true;
        AttackTargetBlocked = true;
        return;
    }
    const Engine::Vector3 o = gun->position();
    const TankUnit* targetUnit = AttackTargetUnit.get();
    // Sets only the ray's length, so hits beyond that distance are not reported.
    const Engine::Vector3 aimed = targetUnit ? targetUnit->GetAimedPoint() : target->transform()->position();
    // Along the gun's present line, not towards the target: the target is free only when the gun points at
    // it.
    const int count = Engine::Physics::RaycastNonAlloc(
        o, gun->forward(), std::span(TargetTestRayHits), Engine::Vector3::Distance(o, aimed),
        turret->SightBlockLayerMask, Engine::QueryTriggerInteraction::Ignore);
    if (count == 0) {
        AttackTargetBlockedByStatic = true;
        AttackTargetBlocked = true;
        return;
    }
    // The loop below relies on nearest-first order. Only the first count entries belong to this
    // cast.
    std::sort(TargetTestRayHits.begin(), TargetTestRayHits.begin() + count, Comparers::DistanceComparer);
    bool staticBlock = false;
    bool vehicleBlock = false;
    const Engine::Transform* own = transform();
    const Engine::Transform* targetRoot = target->transform();
    for (int i = 0; i < count; ++i) {
        const Engine::Transform* w = TargetTestRayHits[i].transform();
        if (!w || w == own) continue;
        // Whatever lies behind the target cannot block it. With own hull, wreck, target, wall in
        // order, only vehicleBlock is set.
        if (w == targetRoot) break;
        if (IsVehicleLayer(w->gameObject()->layer()))
            vehicleBlock = true;
        else
            staticBlock = true;
    }
    AttackTargetBlockedByStatic = staticBlock;
    AttackTargetBlocked = staticBlock || vehicleBlock;
}

void TankUnitOther::GetInputs(float& toAgentAngle, float& toAttackTargetYAngle, float& axisY,
                              float& toAgent2DDistance, float& toAgent3DDistance, float& attackTargetDistance,
                              float& moveTargetDistance, bool& attackTargetBlocked,
                              bool& attackTargetBlockedByStatic) {
    toAgentAngle = 1.0f;
    toAttackTargetYAngle = 0.0f;
    axisY = 0.0f;
    // -1 means not measured, since a real distance is never negative.
    toAgent2DDistance = -1.0f;
    toAgent3DDistance = -1.0f;
    attackTargetDistance = -1.0f;
    moveTargetDistance = -1.0f;
    attackTargetBlocked = AttackTargetBlocked;
    attackTargetBlockedByStatic = AttackTargetBlockedByStatic;

    const Engine::Vector3 p = transform()->position();
    if (const Engine::GameObject* target = AttackTarget.get()) {
        const TurretBase* turret = GetCurTurret();
        const Engine::Transform* gun = turret ? turret->Gunbase.get() : nullptr;
        const Engine::Vector3 g = gun ? gun->position() : p;
        const TankUnit* targetUnit = AttackTargetUnit.get();
        const Engine::Vector3 P = targetUnit ? targetUnit->GetAimedPoint() : target->transform()->position();
        target2DPos = Engine::Vector2(P.x, P.z);
        tankGun2DPos = Engine::Vector2(g.x, g.z);
        const float d = Engine::Vector2::Distance(tankGun2DPos, target2DPos);
        // An unsigned elevation: 10 up or down over 10 across gives 45. The zero case avoids
        // dividing by zero.
        toAttackTargetYAngle = d == 0.0f ? 90.0f : std::atan(std::fabs(g.y - P.y) / d) * DEGREES_PER_RADIAN;
        attackTargetDistance = Engine::Vector3::Distance(p, P);
    }
    const Engine::GameObject* moveTarget = MoveTarget.get();
    if (!moveTarget) return;
    moveTargetDistance = Engine::Vector3::Distance(p, moveTarget->transform()->position());
    // Without an agent there is no path to measure; the path values keep their defaults.
    const Engine::NavMeshAgent* agent = NavMeshAgent.get();
    if (!agent) return;
    const Engine::Vector3 n = agent->nextPosition();
    const Engine::Transform* hull = Chassis ? Chassis->Hull.get() : nullptr;
    Engine::Vector3 h = (hull ? hull : transform())->forward();
    // Flattened so that the hull's pitch does not enter the angle.
    h.y = 0.0f;
    h = h.normalized();
    const Engine::Vector3 r = Engine::Vector3(n.x - p.x, 0.0f, n.z - p.z).normalized();
    // Whole degrees from 0 to 180 without a side: 12.7 becomes 12.
    toAgentAngle = std::floor(Engine::Vector3::Angle(h, r));
    // Its sign gives the side: h (0,0,1) and r (1,0,0) give 1, and r (-1,0,0) gives -1.
    axisY = Engine::Vector3::Cross(h, r).y;
    // Uses p.y for both ends to drop height: from the origin to (3,12,4) this is 5, the 3D
    // distance 13.
    toAgent2DDistance = Engine::Vector3::Distance(p, Engine::Vector3(n.x, p.y, n.z));
    toAgent3DDistance = Engine::Vector3::Distance(p, n);
}

} // namespace Game
