// The player's and the other vehicles as scripts and content see them.
#include "battle/vehicle/TankUnitOther.h"
#include "battle/vehicle/TankUnitOwner.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/RaycastHit.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "script/Callbacks.h"

namespace Game {

// Registers the two vehicle components with the reflection system. Each quoted name is a separate
// string from the C++ identifier beside it, so renaming a member in code leaves the name seen
// outside unchanged, while editing the string changes it for every script or asset that uses it.
ENGINE_DECLARE(OwnerOtherExports) {
    using O = TankUnitOwner;
    // Names TankUnit as the base and lists members reached through TankUnitOwner. The names in
    // braces label the method's parameters in order, so they must follow the signature; GetInputs
    // is declared without labels.
    Engine::DeclareComponent<O>("Game.TankUnitOwner")
        .Base<TankUnit>()
        .Field<&O::InCheckIDSInViewLoop>("InCheckIDSInViewLoop")
        // The list itself, refilled in place at every pass.
        .Field<&O::UnitIDInView>("UnitIDInView")
        .Field<&O::VisibilityChangeCB>("VisibilityChangeCB")
        .Method<&O::SetVisibilityChangeCB>("SetVisibilityChangeCB", {"callback"})
        .Method<&O::GetInputs>("GetInputs");

    using A = TankUnitOther;
    // The four move and agent calls share one parameter label, resetAgentPosition. GetInputs is
    // declared here as well as for TankUnitOwner, each time bound to that class's own member
    // pointer.
    Engine::DeclareComponent<A>("Game.TankUnitOther")
        .Base<TankUnit>()
        .Field<&A::tankGun2DPos>("tankGun2DPos")
        .Field<&A::target2DPos>("target2DPos")
        .Field<&A::NavMeshAgent>("NavMeshAgent")
        .Field<&A::MoveTarget>("MoveTarget")
        .Field<&A::AttackTarget>("AttackTarget")
        .Field<&A::AttackTargetUnit>("AttackTargetUnit")
        .Field<&A::AttackTargetBlocked>("AttackTargetBlocked")
        .Field<&A::AttackTargetBlockedByStatic>("AttackTargetBlockedByStatic")
        .Field<&A::TargetTestRayHits>("TargetTestRayHits")
        .Method<&A::SetNavMeshAgent>("SetNavMeshAgent", {"agentObject"})
        .Method<&A::AISetMoveTarget>("AISetMoveTarget", {"moveTarget"})
        .Method<&A::AISetAttackTarget>("AISetAttackTarget", {"attackTarget"})
        .Method<&A::AIStartMove>("AIStartMove", {"resetAgentPosition"})
        .Method<&A::AIStopMove>("AIStopMove", {"resetAgentPosition"})
        .Method<&A::AINavAgentStart>("AINavAgentStart", {"resetAgentPosition"})
        .Method<&A::AINavAgentStop>("AINavAgentStop", {"resetAgentPosition"})
        .Method<&A::CheckAttackTargetBlocked>("CheckAttackTargetBlocked")
        .Method<&A::GetInputs>("GetInputs");
}

} // namespace Game
