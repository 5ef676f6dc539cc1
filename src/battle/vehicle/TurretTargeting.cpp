// The local player's target search: which vehicles a turret has in its sights and where it aims.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TankUnitOther.h"
#include "battle/vehicle/TargetSearchHook.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/physics/Physics.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/LayerType.h"
#include "shell/TankStateType.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Game {

namespace {

constexpr float UNMEASURED_ANGLE = 999.0f;

// Casts into the buffer, ignoring triggers, and sorts what came back nearest first.
std::span<Engine::RaycastHit> CastSorted(std::vector<Engine::RaycastHit>& buffer,
                                         const Engine::Vector3& origin, const Engine::Vector3& direction,
                                         float length, std::int32_t mask) {
    const int count = Engine::Physics::RaycastNonAlloc(origin, direction, std::span(buffer), length, mask,
                                                       Engine::QueryTriggerInteraction::Ignore);
    std::span<Engine::RaycastHit> hits(buffer.data(), static_cast<std::size_t>(std::max(count, 0)));
    std::sort(hits.begin(), hits.end(), Comparers::DistanceComparer);
    return hits;
}

// The object that carries the collider's rigid body, else the collider's own: a vehicle's root.
const Engine::Transform* Owner(const Engine::RaycastHit& hit) {
    return hit.transform();
}

// The first hit, or the second when the first is the searching vehicle itself and there is a second.
const Engine::RaycastHit* FirstHit(std::span<const Engine::RaycastHit> hits, const TankUnit* own) {
    if (hits.empty()) return nullptr;
    if (hits.size() >= 2 && own != nullptr && Owner(hits[0]) == own->transform()) return &hits[1];
    return &hits[0];
}

bool OwnedBy(const Engine::RaycastHit* hit, const TankUnit* unit) {
    return hit != nullptr && unit != nullptr && Owner(*hit) == unit->transform();
}

// Angle between the yaw node's forward and the point's projection on its vertical plane; negative above
// the yaw node, as the gun's tilt is.
float VerticalAngle(const Engine::Vector3& local, const Engine::Vector3& world, float yawHeight) {
    const float angle =
        Engine::Vector3::Angle(Engine::Vector3::forward, Engine::Vector3(0.0f, local.y, local.z));
    return world.y > yawHeight ? -std::fabs(angle) : angle;
}

bool WithinPitch(float angle, float up, float down) {
    return up < angle && angle < down;
}

void ResetMeasures(TankUnit& unit) {
    unit.ToOwnerAngleH = UNMEASURED_ANGLE;
    unit.ToOwnerAngleV = UNMEASURED_ANGLE;
    unit.ToOwnerDistanceSqr = 0.0f;
}

} // namespace

void TurretBase::AddLOSAimScanner() {
    // Checked before anything is made: the sheet's depth is the ray length.
    if (!std::isfinite(GunRayLen) || GunRayLen < 0.0f)
        throw std::invalid_argument(fmt::format(
            "TurretBase.AddLOSAimScanner: GunRayLen must be finite and not negative, got {} (on '{}')",
            GunRayLen, name()));
    // A second Init must not leave the first sheet behind.
    if (Game::LOSAimScanner* old = LOSAimScanner.get()) Engine::Object::Destroy(old->gameObject());

    Engine::GameObject* object = Engine::GameObject::Create("LOSAimScanner");
    object->SetLayer(LayerType::Aim);
    auto* scanner = object->AddComponent<Game::LOSAimScanner>();
    scanner->SetTurret(Engine::Ref<TurretBase>(this));
    LOSAimScanner = Engine::Ref<Game::LOSAimScanner>(scanner);

    // A vertical sheet with no thickness, 50 m high, reaching GunRayLen ahead of the yaw node.
    auto* sheet = object->AddComponent<Engine::BoxCollider>();
    sheet->SetIsTrigger(true);
    sheet->SetSize(Engine::Vector3(0.0f, 50.0f, GunRayLen));
    sheet->SetCenter(Engine::Vector3(0.0f, 0.0f, GunRayLen * 0.5f));
    if (const Engine::Transform* yaw = Turret.get())
        object->transform()->SetPositionAndRotation(yaw->position(), yaw->rotation());
}

void TurretBase::FindTargetLOS() {
    Game::LOSAimScanner* scanner = LOSAimScanner.get();
    if (scanner == nullptr) return;
    const Engine::Transform* yaw = Turret.get();
    const Engine::Transform* gun = Gunbase.get();
    const TankUnit* own = Tank.get();
    if (yaw == nullptr || gun == nullptr || own == nullptr) return;

    const float ty = yaw->position().y;
    const std::int64_t now = Game::LOSAimScanner::Now();
    AimedUnits.clear();
    _aimPointNodes.Clear(AimPoints);
    _aimPointNodes.Reserve(AimPoints, GlobalData::AllRoomObj.size());
    AimedUnits.reserve(GlobalData::AllRoomObj.size());
    const Engine::Transform* sheet = scanner->transform();
    const Engine::Vector3 origin = gun->position();
    const Engine::Vector3 heading = yaw->forward();

    for (const auto& entry : scanner->CollisionInfos) {
        const CollisionInfo& info = *entry.second;
        TankUnit* unit = info.TankUnit.get();
        if (unit == nullptr || !info.HasCollision(now) || unit->Guid == own->Guid) continue;
        ResetMeasures(*unit);

        const Engine::Vector3 aimed = unit->GetAimedPoint();
        unit->ToOwnerAngleV = VerticalAngle(yaw->InverseTransformPoint(aimed), aimed, ty);

        const Engine::RaycastHit* hit = nullptr;
        if (WithinPitch(unit->ToOwnerAngleV, GunThresholdUp, GunThresholdDown)) {
            // The aimed point moved sideways onto the sheet, where the gun can actually point.
            Engine::Vector3 onSheet = sheet->InverseTransformPoint(aimed);
            onSheet.x = 0.0f;
            const Engine::Vector3 toTarget = sheet->TransformPoint(onSheet) - origin;
            const float m = toTarget.magnitude();
            const ChassisBase* chassis = unit->Chassis.get();
            const float reach = m + (chassis != nullptr ? chassis->Length : 0.0f);
            hit =
                FirstHit(CastSorted(FindAttackTargetHits, origin, toTarget, reach, SightBlockLayerMask), own);
            if (!OwnedBy(hit, unit)) continue;
            unit->ToOwnerDistanceSqr = m * m;
        } else {
            // Out of the gun's pitch range: only what lies straight along the heading counts.
            hit = FirstHit(CastSorted(FindAttackTargetHits, origin, heading, GunRayLen, SightBlockLayerMask),
                           own);
            if (!OwnedBy(hit, unit)) continue;
            unit->ToOwnerDistanceSqr = hit->distance() * hit->distance();
        }
        AimedUnits.emplace_back(unit);
        _aimPointNodes.Set(AimPoints, unit->ObjId, hit->point());
    }

    if (!AimedUnits.empty())
        std::sort(AimedUnits.begin(), AimedUnits.end(), Comparers::AimedUnitsLOSComparer);
    // Last: the battle panel, when there is one, may destroy anything, this turret included.
    TargetSearchHook::SearchDone(*this);
}

void TurretBase::FindTargetNLOS() {
    if (GlobalData::AllRoomObj.empty()) return;
    const Engine::Transform* yaw = Turret.get();
    const Engine::Transform* gun = Gunbase.get();
    const TankUnit* own = Tank.get();
    if (yaw == nullptr || gun == nullptr || own == nullptr) return;

    _tmpAimedUnits.clear();
    _aimPointNodes.Clear(_tmpAimPoints);
    AimedUnits.clear();
    _aimPointNodes.Clear(AimPoints);
    _aimPointNodes.Reserve(AimPoints, 2 * GlobalData::AllRoomObj.size());
    // Room for every candidate at once, so the lists do not grow step by step as more come into sight.
    _tmpAimedUnits.reserve(GlobalData::AllRoomObj.size());
    AimedUnits.reserve(GlobalData::AllRoomObj.size());
    const float ty = yaw->position().y;
    const Engine::Vector3 origin = gun->position();

    for (const auto& entry : GlobalData::AllRoomObj) {
        auto* unit = dynamic_cast<TankUnitOther*>(entry.second.get());
        if (unit == nullptr) continue;
        ResetMeasures(*unit);
        if (unit->Guid == own->Guid || unit->Group == own->Group) continue;

        const Engine::Vector3 aimed = unit->GetAimedPoint();
        const Engine::Vector3 local = yaw->InverseTransformPoint(aimed);
        unit->ToOwnerAngleH =
            Engine::Vector3::Angle(Engine::Vector3::forward, Engine::Vector3(local.x, 0.0f, local.z));
        const float pitch = VerticalAngle(local, aimed, ty);
        unit->ToOwnerAngleV = pitch;

        // A side limit of 0 means none; a negative one lets nothing through.
        const bool sideOk =
            GunThresholdSide == 0.0f || (GunThresholdSide > 0.0f && unit->ToOwnerAngleH <= GunThresholdSide);
        if (!sideOk || !WithinPitch(pitch, GunThresholdUp, GunThresholdDown)) continue;

        // The ray ends at the aimed point: the target must be met before it.
        const Engine::Vector3 toTarget = aimed - origin;
        const float d = toTarget.magnitude();
        const Engine::RaycastHit* hit =
            FirstHit(CastSorted(FindAttackTargetHits, origin, toTarget, d, SightBlockLayerMask), own);
        if (!OwnedBy(hit, unit)) continue;
        unit->ToOwnerDistanceSqr = d * d;
        _tmpAimedUnits.emplace_back(unit);
        _aimPointNodes.Set(_tmpAimPoints, unit->ObjId, aimed);
    }

    if (!_tmpAimedUnits.empty()) {
        std::sort(_tmpAimedUnits.begin(), _tmpAimedUnits.end(), Comparers::AimedUnitsNLOSComparer);
        for (std::size_t i = 0; i < _tmpAimedUnits.size() && static_cast<float>(i) < LockCount; ++i) {
            const Engine::Ref<TankUnit>& unit = _tmpAimedUnits[i];
            AimedUnits.push_back(unit);
            _aimPointNodes.Set(AimPoints, unit->ObjId, _tmpAimPoints.at(unit->ObjId));
        }
    }
    // Last: the battle panel, when there is one, may destroy anything, this turret included.
    TargetSearchHook::SearchDone(*this);
}

TankUnit* TurretBase::GetAttackTarget() const {
    if (AimedUnits.empty()) return nullptr;
    TankUnit* first = AimedUnits.front().get();
    const TankUnit* own = Tank.get();
    if (first == nullptr || first->State == TankStateType::DESTROY) return nullptr;
    if (own != nullptr && first->Group == own->Group) return nullptr;
    return first;
}

bool TurretBase::HasAttackTarget() const {
    return GetAttackTarget() != nullptr;
}

void TurretBase::CheckAttackTargetAimed() {
    const TankUnit* target = GetAttackTarget();
    const Engine::Transform* gun = Gunbase.get();
    if (target == nullptr || gun == nullptr) {
        AttackTargetAimed = false;
        return;
    }
    // Along the gun's actual line, tilt included.
    const Engine::RaycastHit* hit = FirstHit(
        CastSorted(AimedTestTargetHits, gun->position(), gun->forward(), GunRayLen, SightBlockLayerMask),
        Tank.get());
    AttackTargetAimed = OwnedBy(hit, target);
}

void TurretBase::FindTargetDefault() {
    const Engine::Transform* yaw = Turret.get();
    const Engine::Transform* gun = Gunbase.get();
    if (yaw == nullptr || gun == nullptr) return;
    const Engine::Vector3 origin = gun->position();
    const Engine::Vector3 heading = yaw->forward();

    if (!HasAttackTarget()) {
        const std::span<Engine::RaycastHit> hits =
            CastSorted(FindDefaultTargetHits, origin, heading, GunRayLen, TankAimLayerMask);
        const TankUnit* own = Tank.get();
        if (!hits.empty()) {
            if (own == nullptr || Owner(hits[0]) != own->transform()) {
                DefaultAimPoint = hits[0].point();
                return;
            }
            if (hits.size() >= 2) {
                DefaultAimPoint = hits[1].point();
                return;
            }
        }
    }
    DefaultAimPoint = origin + heading * GunRayLen;
}

} // namespace Game
