// The vehicle unit as scripts and content see it.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/EquipBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TankUnitGarage.h"
#include "battle/vehicle/TurretBase.h"
#include "battle/vehicle/Unit.h"
#include "battle/vehicle/UnitData.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/audio/AudioSource.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"
#include "script/Callbacks.h"

namespace Game {

// Fields, and methods bound by pointer, are written twice here: once as a member pointer and once
// as text. The compiler checks the pointer, so renaming or removing the C++ member stops the build
// at this block. It does not check the text: after a C++ rename the string can stay as it is,
// while an edited string changes the declared name and still compiles. Unit, TankUnit and
// TankUnitGarage stand in base-first order; keep a new class below the base it names.
ENGINE_DECLARE(TankUnitExports) {
    // Guid, Group and State are declared once, on Unit, and are not repeated in TankUnit's list,
    // which names Unit as its base. SetLayerOnAll goes through a lambda instead of a member
    // pointer, which fixes the declared form at one string_view argument and no result. A change
    // to the C++ method therefore matters here only if that call no longer compiles, and the body
    // is the place to adapt the arguments.
    Engine::DeclareComponent<Unit>("Game.Unit")
        .Base<RoomObject>()
        .Field<&Unit::Guid>("Guid")
        .Field<&Unit::Group>("Group")
        .Field<&Unit::State>("State")
        .Method("SetLayerOnAll", [](Unit& u, std::string_view layerName) { u.SetLayerOnAll(layerName); },
                {"layerName"});

    using T = TankUnit;
    // The names in braces follow the C++ parameter order, output references included, as with
    // objId and aimPoint in GetLOSAimPosition. Init has 32 of them, and neighbours often share a
    // type: swapping the texts MinEngineRPM and MaxEngineRPM still compiles but labels both values
    // wrongly, so change this list together with the header. Pointers to virtual methods dispatch
    // on the object, so HasAimedTarget reaches the override of TankUnitOther without an entry of
    // its own here. Main is static and needs StaticField, since no instance holds it.
    // StartBackgroundLoops and the engine callbacks, such as FixedUpdate and OnCollisionEnter, are
    // left out of the list.
    Engine::DeclareComponent<T>("Game.TankUnit")
        .Base<Unit>()
        .StaticField<&T::Main>("Main")
        .Field<&T::AimedPositionYOffset>("AimedPositionYOffset")
        .Field<&T::PatternNo>("PatternNo")
        .Field<&T::MaterialConfs>("MaterialConfs")
        .Field<&T::Equip>("Equip")
        .Field<&T::Turret>("Turret")
        .Field<&T::Chassis>("Chassis")
        .Field<&T::NavMeshObstacle>("NavMeshObstacle")
        .Field<&T::LayerName>("LayerName")
        .Field<&T::ControlType>("ControlType")
        .Field<&T::CanControl>("CanControl")
        .Field<&T::BodyMaterial>("BodyMaterial")
        .Field<&T::DestroyMaterial>("DestroyMaterial")
        // The tables are lent in place, never copied.
        .Field<&T::AudioSources>("AudioSources")
        .Field<&T::callback>("callback")
        .Field<&T::ToOwnerAngleH>("ToOwnerAngleH")
        .Field<&T::ToOwnerAngleV>("ToOwnerAngleV")
        .Field<&T::ToOwnerDistanceSqr>("ToOwnerDistanceSqr")
        .Field<&T::InTestTankBarrierLoop>("InTestTankBarrierLoop")
        .Field<&T::InRoomObjDistanceLoop>("InRoomObjDistanceLoop")
        .Field<&T::TankBarrierTestLayerMask>("TankBarrierTestLayerMask")
        .Field<&T::UnitsInSight>("UnitsInSight")
        .Field<&T::ToRoomObjDistance>("ToRoomObjDistance")
        .Method<&T::Init>("Init", {"controlType",
                                   "LayerName",
                                   "objId",
                                   "guid",
                                   "group",
                                   "PatternNo",
                                   "MaterialConf",
                                   "Mass",
                                   "AngularDrag",
                                   "TrackThick",
                                   "AimedPositionYOffset",
                                   "ForwardEngineTorque",
                                   "BackEngineTorque",
                                   "BrakeTorque",
                                   "SteerTorque",
                                   "MinEngineRPM",
                                   "MaxEngineRPM",
                                   "SumHullRotation",
                                   "SumMoveSpeed",
                                   "AntiFlipOverForce",
                                   "LockCount",
                                   "GunThresholdDown",
                                   "GunThresholdUp",
                                   "GunThresholdSide",
                                   "AimType",
                                   "GunUpAndDownSpeed",
                                   "TurretRotateSpeed",
                                   "ViewRange",
                                   "GunRayLen",
                                   "TankAimLayerMask",
                                   "SightBlockLayerMask",
                                   "TankBarrierTestLayerMask"})
        .Method<&T::HasAimedTarget>("HasAimedTarget")
        .Method<&T::GetLOSAimPosition>("GetLOSAimPosition", {"objId", "aimPoint"})
        .Method<&T::SetStandPoint>("SetStandPoint", {"pointX", "pointY", "pointZ", "angleX", "angleY",
                                                     "angleZ", "turretAngleY", "gunAngleX", "velocity"})
        .Method<&T::ChangeMoveTo>("ChangeMoveTo",
                                  {"pointX", "pointY", "pointZ", "angleX", "angleY", "angleZ", "velocity",
                                   "wheelRPML", "wheelRPMR", "turretAngleY", "gunAngleX"})
        .Method<&T::GetSyncParams>("GetSyncParams",
                                   {"speed", "wheelRPML", "wheelRPMR", "hullPositionX", "hullPositionY",
                                    "hullPositionZ", "hullRotationX", "hullRotationY", "hullRotationZ",
                                    "turretLocalAngleY", "gunLocalAngleX", "isLGrounded", "isRGrounded",
                                    "isFGrounded", "isBGrounded"})
        .Method<&T::Fire>("Fire", {"recoil", "muzzleIndex"})
        .Method<&T::StopFireAnimation>("StopFireAnimation")
        .Method<&T::SetControlType>("SetControlType", {"controlType"})
        .Method<&T::SetCanControl>("SetCanControl", {"canControl"})
        .Method<&T::SetInput>("SetInput", {"gas", "steer"})
        .Method<&T::SetMoveSpeed>("SetMoveSpeed", {"moveSpeed"})
        .Method<&T::SetUnitState>("SetUnitState", {"state"})
        .Method<&T::SetAnimator>("SetAnimator", {"enable"})
        .Method<&T::SetEquip>("SetEquip", {"equip"})
        .Method<&T::GetCurTurret>("GetCurTurret")
        .Method<&T::SetNavMeshObstacle>("SetNavMeshObstacle", {"obstacle"})
        .Method<&T::SetUpMaterial>("SetUpMaterial")
        .Method<&T::ChangeDestroyMaterial>("ChangeDestroyMaterial")
        .Method<&T::ChangeNormalMaterial>("ChangeNormalMaterial")
        .Method<&T::ChangeCamo>("ChangeCamo", {"PatternNo", "MaterialConf"})
        .Method<&T::GetAimedPoint>("GetAimedPoint")
        .Method<&T::GetToRoomObjDistance>("GetToRoomObjDistance", {"roomObjId"})
        .Method<&T::GetAudioSource>("GetAudioSource", {"name"})
        .Method<&T::PlaySound>("PlaySound", {"name", "volume", "pitch", "loop", "interrupt", "stopOther"})
        .Method<&T::StopSound>("StopSound", {"name"})
        .Method<&T::StopAllSounds>("StopAllSounds");

    // TankUnitGarage has an empty body, so naming its base is all there is to declare: fields and
    // methods come from TankUnit's list above. The entry gives the class a component name of its
    // own. A member added to the class later needs its own line here, because a TankUnit entry
    // cannot name it.
    Engine::DeclareComponent<TankUnitGarage>("Game.TankUnitGarage").Base<TankUnit>();
    // Only the link to TurretBase is stated; the members of TurretBase are not declared in this
    // block. The link matters to the vehicle above, because its Equip field and its SetEquip
    // method are typed as TurretBase, so an EquipBase can be mounted through them without a cast
    // or a second overload. Members that belong to EquipBase alone would be chained here.
    Engine::DeclareComponent<EquipBase>("Game.EquipBase").Base<TurretBase>();

    using D = UnitData;
    // UnitData names Engine::Behaviour as its base, not Unit, so it is a component separate from
    // the vehicle and does not share Guid, Group or State. Authored follows each Field in the
    // chain and so belongs to the field just before it. Each UnitData field carries the mark and
    // no TankUnit field does, which means a new field needs its own Authored call, and a line
    // inserted between a Field and its Authored would move the mark to the wrong entry.
    // ToggleWheelColliders is a plain method entry without it.
    Engine::DeclareComponent<D>("Game.UnitData")
        .Base<Engine::Behaviour>()
        .Field<&D::Hull>("Hull")
        .Authored()
        .Field<&D::Turret>("Turret")
        .Authored()
        .Field<&D::Gunbase>("Gunbase")
        .Authored()
        .Field<&D::Muzzles>("Muzzles")
        .Authored()
        .Field<&D::BodyRender>("BodyRender")
        .Authored()
        .Field<&D::TurretRender>("TurretRender")
        .Authored()
        .Field<&D::TrackLeftRender>("TrackLeftRender")
        .Authored()
        .Field<&D::TrackRightRender>("TrackRightRender")
        .Authored()
        .Field<&D::Rigidbody>("Rigidbody")
        .Authored()
        .Field<&D::HullCollider>("HullCollider")
        .Authored()
        .Field<&D::TurretCollider>("TurretCollider")
        .Authored()
        .Field<&D::TrackLCollider>("TrackLCollider")
        .Authored()
        .Field<&D::TrackRCollider>("TrackRCollider")
        .Authored()
        .Field<&D::TurretHeight>("TurretHeight")
        .Authored()
        .Field<&D::TotalHeight>("TotalHeight")
        .Authored()
        .Field<&D::HullLength>("HullLength")
        .Authored()
        .Field<&D::HullWidth>("HullWidth")
        .Authored()
        .Field<&D::AvoidanceRadius>("AvoidanceRadius")
        .Authored()
        .Field<&D::BaseCameraDistance>("BaseCameraDistance")
        .Authored()
        .Field<&D::BaseCameraHeight>("BaseCameraHeight")
        .Authored()
        .Field<&D::WheelLU>("WheelLU")
        .Authored()
        .Field<&D::WheelRU>("WheelRU")
        .Authored()
        .Field<&D::WheelLD>("WheelLD")
        .Authored()
        .Field<&D::WheelRD>("WheelRD")
        .Authored()
        .Field<&D::FrontWheelL>("FrontWheelL")
        .Authored()
        .Field<&D::FrontWheelR>("FrontWheelR")
        .Authored()
        .Field<&D::BackWheelL>("BackWheelL")
        .Authored()
        .Field<&D::BackWheelR>("BackWheelR")
        .Authored()
        .Field<&D::GroundWheelCount>("GroundWheelCount")
        .Authored()
        .Field<&D::EngineTorqueCurve>("EngineTorqueCurve")
        .Authored()
        .Field<&D::IsDestroy>("IsDestroy")
        .Authored()
        .Method<&D::ToggleWheelColliders>("ToggleWheelColliders", {"enable"});
}

} // namespace Game
