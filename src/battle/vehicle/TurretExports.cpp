// The turrets as scripts and content see them.
#include "battle/vehicle/EquipBase.h"
#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "battle/vehicle/TurretGatling.h"
#include "battle/vehicle/TurretLaser.h"
#include "battle/vehicle/TurretMissile.h"
#include "battle/vehicle/TurretNuke.h"
#include "battle/vehicle/TurretRocket.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"

#include <string_view>
#include <utility>

namespace Game {

namespace {

// The guided-weapon kinds share their members through PreFireEquip, which scripts do not see; each kind
// declares them itself.
template <class T> void DeclareGuided(std::string_view fullName) {
    // T has to offer OnPreFireCallback, OnPreFire and the Init that takes the callback. Lambdas
    // are used because a pointer to an inherited member has the type of the class that declares
    // it, which would bring PreFireEquip into the declaration; through a T reference scripts see
    // only T and its base EquipBase. The getter hands out a copy of the callback, so changing that
    // copy does not affect the turret, while the setter moves its own argument in. T is a template
    // parameter, hence the template keyword before Base.
    Engine::DeclareComponent<T>(fullName)
        .template Base<EquipBase>()
        .Property(
            "OnPreFireCallback", [](const T& t) { return t.OnPreFireCallback; },
            [](T& t, Game::OnPreFire callback) { t.OnPreFireCallback = std::move(callback); })
        .Method("Init",
                [](T& t, TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
                   float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
                   float turretRotateSpeed, float viewRange, float gunRayLen, std::int32_t tankAimLayerMask,
                   std::int32_t sightBlockLayerMask, Game::OnPreFire onPreFireCallback) {
                    // The three gun limits are neighbouring floats in the order down, up, side.
                    // Swapping two of them here or in the name list below would still compile and
                    // quietly change how far the gun tilts, so keep the lambda, this call and the
                    // names in step. The callback was taken by value and is moved on as the last
                    // argument.
                    t.Init(tank, lockCount, gunThresholdDown, gunThresholdUp, gunThresholdSide, aimType,
                           gunUpAndDownSpeed, turretRotateSpeed, viewRange, gunRayLen, tankAimLayerMask,
                           sightBlockLayerMask, std::move(onPreFireCallback));
                },
                {"tank", "LockCount", "GunThresholdDown", "GunThresholdUp", "GunThresholdSide", "AimType",
                 "GunUpAndDownSpeed", "TurretRotateSpeed", "ViewRange", "GunRayLen", "TankAimLayerMask",
                 "SightBlockLayerMask", "OnPreFireCallback"})
        // The base form stays reachable beside the one with the callback.
        .Method("Init",
                [](T& t, TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
                   float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
                   float turretRotateSpeed, float viewRange, float gunRayLen, std::int32_t tankAimLayerMask,
                   std::int32_t sightBlockLayerMask) {
                    // The qualified name is needed because an Init declared in a derived class
                    // hides the base one, and a plain call with twelve arguments would not find
                    // it. This form binds the turret without touching OnPreFireCallback, so a
                    // callback set earlier stays in place. The two script methods share a name and
                    // differ in their arguments: thirteen with the callback, twelve without.
                    t.TurretBase::Init(tank, lockCount, gunThresholdDown, gunThresholdUp, gunThresholdSide,
                                       aimType, gunUpAndDownSpeed, turretRotateSpeed, viewRange, gunRayLen,
                                       tankAimLayerMask, sightBlockLayerMask);
                },
                {"tank", "LockCount", "GunThresholdDown", "GunThresholdUp", "GunThresholdSide", "AimType",
                 "GunUpAndDownSpeed", "TurretRotateSpeed", "ViewRange", "GunRayLen", "TankAimLayerMask",
                 "SightBlockLayerMask"})
        .Method("OnPreFire", [](T& t) { t.OnPreFire(); });
}

} // namespace

// The quoted names are what scripts and content refer to, so they have to stay as they are, odd
// spellings such as NetRurretRotationArrive included, even if a C++ member is renamed.
ENGINE_DECLARE(TurretExports) {
    using T = TurretBase;
    // Authored applies to the field just before it and marks what content supplies, such as the
    // gun base, muzzles and renderer; Turret lacks it because Init binds that node. Fields are
    // open to scripts without any check: writing ViewRange does not refresh ViewRangeSqr, and
    // writing ControlType skips the animator switch that SetControlType performs. Virtual methods
    // are bound by member pointer, which still dispatches on the real object, so a call to Fire or
    // FindTargetLOS reaches a subclass's override. Parameter names follow the order of the C++
    // parameters.
    Engine::DeclareComponent<T>("Game.TurretBase")
        .Base<Engine::Behaviour>()
        .StaticField<&T::HIT_BUFFER_SIZE>("HIT_BUFFER_SIZE")
        .Field<&T::Tank>("Tank")
        .Field<&T::Turret>("Turret")
        .Field<&T::Gunbase>("Gunbase")
        .Authored()
        .Field<&T::Muzzles>("Muzzles")
        .Authored()
        .Field<&T::TurretRender>("TurretRender")
        .Authored()
        .Field<&T::TurretCollider>("TurretCollider")
        .Authored()
        .Field<&T::Height>("Height")
        .Authored()
        .Field<&T::TurretAnimator>("TurretAnimator")
        .Field<&T::AudioSources>("AudioSources")
        .Field<&T::LockCount>("LockCount")
        .Field<&T::GunThresholdDown>("GunThresholdDown")
        .Field<&T::GunThresholdUp>("GunThresholdUp")
        .Field<&T::GunThresholdSide>("GunThresholdSide")
        .Field<&T::GunUpAndDownSpeed>("GunUpAndDownSpeed")
        .Field<&T::TurretRotateSpeed>("TurretRotateSpeed")
        .Field<&T::ViewRange>("ViewRange")
        .Field<&T::ViewRangeSqr>("ViewRangeSqr")
        .Field<&T::GunRayLen>("GunRayLen")
        .Field<&T::TankAimLayerMask>("TankAimLayerMask")
        .Field<&T::SightBlockLayerMask>("SightBlockLayerMask")
        .Field<&T::ControlType>("ControlType")
        .Field<&T::CanControl>("CanControl")
        .Field<&T::GunAim>("GunAim")
        .Authored()
        .Field<&T::LastTurretRotation>("LastTurretRotation")
        .Field<&T::LastGunRotation>("LastGunRotation")
        .Field<&T::BodyMaterial>("BodyMaterial")
        .Field<&T::DestroyMaterial>("DestroyMaterial")
        .Field<&T::AimType>("AimType")
        .Field<&T::LOSAimScanner>("LOSAimScanner")
        // The hit buffers, the aim table and the aimed list are lent in place, never copied.
        .Field<&T::FindAttackTargetHits>("FindAttackTargetHits")
        .Field<&T::FindDefaultTargetHits>("FindDefaultTargetHits")
        .Field<&T::AimedTestTargetHits>("AimedTestTargetHits")
        .Field<&T::DefaultAimPoint>("DefaultAimPoint")
        .Field<&T::AimPoints>("AimPoints")
        .Field<&T::AimedUnits>("AimedUnits")
        .Field<&T::AttackTargetAimed>("AttackTargetAimed")
        .Field<&T::TurretToRotation>("TurretToRotation")
        .Field<&T::GunToRotation>("GunToRotation")
        .Field<&T::NetRurretRotationArrive>("NetRurretRotationArrive")
        .Field<&T::NetGunRotationArrive>("NetGunRotationArrive")
        .Field<&T::_tmpAimPoints>("_tmpAimPoints")
        .Field<&T::_tmpAimedUnits>("_tmpAimedUnits")
        .Property<&T::position>("position")
        .Property<&T::rotation>("rotation")
        .Method<&T::Init>("Init", {"tank", "LockCount", "GunThresholdDown", "GunThresholdUp",
                                   "GunThresholdSide", "AimType", "GunUpAndDownSpeed", "TurretRotateSpeed",
                                   "ViewRange", "GunRayLen", "TankAimLayerMask", "SightBlockLayerMask"})
        .Method<&T::SetControlType>("SetControlType", {"controlType"})
        .Method<&T::SetCanControl>("SetCanControl", {"canControl"})
        .Method<&T::GetMuzzleCount>("GetMuzzleCount")
        .Method<&T::GetMuzzle>("GetMuzzle", {"muzzleIndex"})
        .Method<&T::GetMuzzleInfo>("GetMuzzleInfo", {"muzzleIndex", "start", "rotation"})
        .Method<&T::PreFire>("PreFire")
        .Method<&T::AfterFire>("AfterFire")
        .Method<&T::Fire>("Fire", {"muzzleIndex"})
        .Method<&T::StopFireAnimation>("StopFireAnimation")
        .Method<&T::CopyRotationFromAnother>("CopyRotationFromAnother", {"another"})
        .Method<&T::GetRotations>("GetRotations", {"turretR", "gunR"})
        .Method<&T::SetRotations>("SetRotations", {"turretR", "gunR"})
        .Method<&T::ChangeMoveTo>("ChangeMoveTo", {"turretAngleY", "gunAngleX"})
        .Method<&T::RotateTurret>("RotateTurret")
        .Method<&T::RotateTurretNet>("RotateTurretNet")
        .Method<&T::GetAimedUnitsCount>("GetAimedUnitsCount")
        .Method<&T::GetAimedUnit>("GetAimedUnit", {"index"})
        .Method<&T::AddLOSAimScanner>("AddLOSAimScanner")
        .Method<&T::FindTargetLOS>("FindTargetLOS")
        .Method<&T::FindTargetNLOS>("FindTargetNLOS")
        .Method<&T::FindTargetDefault>("FindTargetDefault")
        .Method<&T::CheckAttackTargetAimed>("CheckAttackTargetAimed")
        .Method<&T::GetAttackTarget>("GetAttackTarget")
        .Method<&T::HasAttackTarget>("HasAttackTarget")
        .Method<&T::SetUpMaterial>("SetUpMaterial", {"bodyMaterial", "destroyMaterial"})
        .Method<&T::ChangeDestroyMaterial>("ChangeDestroyMaterial")
        .Method<&T::ChangeNormalMaterial>("ChangeNormalMaterial")
        .Method<&T::ChangePattern>("ChangePattern", {"pattern", "MaterialConfs"})
        .Method<&T::GetAudioSource>("GetAudioSource", {"name"})
        .Method<&T::PlaySound>("PlaySound", {"name", "volume", "pitch", "loop", "interrupt", "stopOther"})
        .Method<&T::StopSound>("StopSound", {"name"})
        .Method<&T::StopAllSounds>("StopAllSounds");

    // Adds just its IsFire flag; everything else scripts can use on it comes through the declared
    // base.
    Engine::DeclareComponent<TurretGatling>("Game.TurretGatling")
        .Base<EquipBase>()
        .Field<&TurretGatling::IsFire>("IsFire");
    // Declares no members of its own, but the type still needs its entry so that content and
    // scripts can name it.
    Engine::DeclareComponent<TurretLaser>("Game.TurretLaser").Base<EquipBase>();
    // For these three kinds the type and the quoted name are given separately and nothing compares
    // them, so a mismatched pair would compile and register one kind under another's name. A
    // further guided kind needs its own line here, since the shared members are declared once per
    // type.
    DeclareGuided<TurretMissile>("Game.TurretMissile");
    DeclareGuided<TurretNuke>("Game.TurretNuke");
    DeclareGuided<TurretRocket>("Game.TurretRocket");
}

} // namespace Game
