#include "battle/vehicle/TankUnitOwner.h"

#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/input/InputDevice.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/TankStateType.h"

#include <algorithm>

namespace Game {

namespace {

// Clears the pass flag however the pass ends (a script error from the handler included), unless the
// handler destroyed the vehicle: otherwise a failed call would stop every later pass.
struct PassFlagReset {
    Engine::Ref<TankUnitOwner> owner;
    ~PassFlagReset() {
        if (TankUnitOwner* o = owner.get()) o->InCheckIDSInViewLoop = false;
    }
};

} // namespace

void TankUnitOwner::SetVisibilityChangeCB(VisibilityChange callback) {
    VisibilityChangeCB = std::move(callback);
}

void TankUnitOwner::GetInputs(float& h, float& v, float& x, float& y, float& angularVelocity,
                              float& engineRPM, bool& attackTargetAimed) {
    const Engine::InputDevice& device = Engine::InputDevice::ActiveDevice();
    h = device.LeftStick().X();
    v = device.LeftStick().Y();
    x = device.RightStick().X();
    y = device.RightStick().Y();
    const ChassisBase* chassis = Chassis.get();
    angularVelocity = chassis ? chassis->AngularVelocity : 0.0f;
    engineRPM = chassis ? chassis->EngineRPM : 0.0f;
    const TurretBase* turret = GetCurTurret();
    attackTargetAimed = turret && turret->AttackTargetAimed;
}

bool TankUnitOwner::HasAimedTarget() {
    const TurretBase* turret = GetCurTurret();
    return turret && !turret->AimPoints.empty();
}

void TankUnitOwner::GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) {
    objId = 0;
    aimPoint = Engine::Vector3::zero;
    const TurretBase* turret = GetCurTurret();
    if (!turret) return;
    // A first aimed vehicle destroyed since the search counts as no target until the next search.
    const TankUnit* first = turret->AimedUnits.empty() ? nullptr : turret->AimedUnits.front().get();
    if (!first) {
        aimPoint = turret->DefaultAimPoint;
        return;
    }
    objId = first->ObjId;
    auto it = turret->AimPoints.find(first->ObjId);
    if (it != turret->AimPoints.end()) aimPoint = it->second;
}

void TankUnitOwner::FixedUpdate() {
    if (State == TankStateType::DESTROY) return;
    TankUnit::FixedUpdate();
    if (!InCheckIDSInViewLoop) CheckIDSInView();
}

void TankUnitOwner::CheckIDSInView() {
    if (!VisibilityChangeCB) {
        InCheckIDSInViewLoop = false;
        return;
    }
    InCheckIDSInViewLoop = true;
    const PassFlagReset reset{Engine::Ref<TankUnitOwner>(this)};
    UnitIDInView.clear();
    // The table is read in place: nothing below changes it before the handler runs.
    for (const auto& [id, roomObject] : GlobalData::AllRoomObj) {
        const auto* unit = dynamic_cast<const TankUnit*>(roomObject.get());
        if (!unit || unit->Group != GlobalData::GroupId) continue;
        for (const auto& [seenId, seen] : unit->UnitsInSight) {
            const TankUnit* other = seen.get();
            if (!other) continue;
            if (std::find(UnitIDInView.begin(), UnitIDInView.end(), other->ObjId) == UnitIDInView.end())
                UnitIDInView.push_back(other->ObjId);
        }
    }
    std::sort(UnitIDInView.begin(), UnitIDInView.end(), Comparers::UnitToSelfDistanceComparer);
    // Each display in turn goes first among its siblings: the farthest ends first, the nearest last, so
    // nearer displays are drawn over farther ones.
    for (std::int16_t id : UnitIDInView)
        if (Engine::Behaviour* hud = GlobalData::GetHUD(id).get()) hud->transform()->SetAsFirstSibling();

    // The handler may replace itself or destroy this vehicle: its script function is kept alive for the
    // call, and the list is lent with this vehicle as its owner.
    const auto keep = Engine::Reflect::detail::ScriptOf(VisibilityChangeCB);
    VisibilityChangeCB(Engine::Reflect::OwnedList<std::vector<std::int16_t>>(UnitIDInView, this));
}

} // namespace Game
