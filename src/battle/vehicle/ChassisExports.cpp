// The chassis, the tracked chassis and their wheel records as scripts and content see them.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/ChassisTrackBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/WheelGroundData.h"
#include "battle/vehicle/WheelUpData.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/physics/WheelCollider.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"

namespace Game {

namespace R = Engine::Reflect;

// Materials cross to scripts as the objects themselves; the chassis shares them.

ENGINE_DECLARE(ChassisExports) {
    // Registers the road wheel record by value. The strings in quotes are the names scripts and
    // content use, so a C++ member can be renamed freely as long as its string stays the same. The
    // second constructor takes an index, a transform and a float in that order. The chassis below
    // uses this record in two ways: as authored wheel lists and single corner wheels, and as the
    // `wheelData` or `groundWheel` argument of the per-wheel methods.
    R::Value<WheelGroundData>("Game.WheelGroundData")
        .Constructor<>()
        .Constructor<std::int32_t, Engine::Transform*, float>()
        .Field<&WheelGroundData::index>("index")
        .Field<&WheelGroundData::wheelBone>("wheelBone")
        .Field<&WheelGroundData::wheelRadius>("wheelRadius")
        .Field<&WheelGroundData::wheelColliderRoot>("wheelColliderRoot")
        .Field<&WheelGroundData::wheelCollider>("wheelCollider")
        .Field<&WheelGroundData::trackBone>("trackBone")
        .Method<&WheelGroundData::ToggleWheelCollider>("ToggleWheelCollider", {"enable"});

    // Registers the record behind the `WheelLU` and `WheelRU` lists. Unlike the road wheel record
    // it has no collider, so nothing here can report an rpm or ground contact of its own; the
    // tracked chassis turns `wheelRoot` by an angle taken from the road wheels on the same side.
    R::Value<WheelUpData>("Game.WheelUpData")
        .Constructor<>()
        .Constructor<std::int32_t, Engine::Transform*, float>()
        .Field<&WheelUpData::index>("index")
        .Field<&WheelUpData::wheelRoot>("wheelRoot")
        .Field<&WheelUpData::wheelRadius>("wheelRadius");

    using C = ChassisBase;
    // `Authored()` takes no argument and marks the field declared just before it, so the two lines
    // must stay together when entries move. The marked fields are the model's references,
    // dimensions, wheels and sound names; tuning values, input and motion state are left unmarked.
    // Each argument name list must follow the C++ parameter order, which is not the field order:
    // `Init` takes `SteerTorque` after `BrakeTorque`, while the field list has it before
    // `ForwardEngineTorque`. `position` and `rotation` are given a getter only. The materials need
    // explicit accessors because the chassis holds shared pointers while scripts pass plain ones.
    Engine::DeclareComponent<C>("Game.ChassisBase")
        .Base<Engine::Behaviour>()
        .Field<&C::Tank>("Tank")
        .Field<&C::Hull>("Hull")
        .Authored()
        .Field<&C::BodyRender>("BodyRender")
        .Authored()
        .Field<&C::Rigidbody>("Rigidbody")
        .Authored()
        .Field<&C::HullCollider>("HullCollider")
        .Authored()
        .Field<&C::Height>("Height")
        .Authored()
        .Field<&C::Width>("Width")
        .Authored()
        .Field<&C::Length>("Length")
        .Authored()
        .Field<&C::WheelLU>("WheelLU")
        .Authored()
        .Field<&C::WheelRU>("WheelRU")
        .Authored()
        .Field<&C::WheelLD>("WheelLD")
        .Authored()
        .Field<&C::WheelRD>("WheelRD")
        .Authored()
        .Field<&C::FrontWheelL>("FrontWheelL")
        .Authored()
        .Field<&C::FrontWheelR>("FrontWheelR")
        .Authored()
        .Field<&C::BackWheelL>("BackWheelL")
        .Authored()
        .Field<&C::BackWheelR>("BackWheelR")
        .Authored()
        .Field<&C::EngineTorqueCurve>("EngineTorqueCurve")
        .Field<&C::MoveAudio>("MoveAudio")
        .Authored()
        .Field<&C::IdleAudio>("IdleAudio")
        .Authored()
        .Field<&C::Mass>("Mass")
        .Field<&C::AngularDrag>("AngularDrag")
        .Field<&C::TrackThick>("TrackThick")
        .Field<&C::SteerTorque>("SteerTorque")
        .Field<&C::ForwardEngineTorque>("ForwardEngineTorque")
        .Field<&C::BackEngineTorque>("BackEngineTorque")
        .Field<&C::BrakeTorque>("BrakeTorque")
        .Field<&C::MinEngineRPM>("MinEngineRPM")
        .Field<&C::MaxEngineRPM>("MaxEngineRPM")
        .Field<&C::SumHullRotation>("SumHullRotation")
        .Field<&C::SumMoveSpeed>("SumMoveSpeed")
        .Field<&C::AntiFlipOverForce>("AntiFlipOverForce")
        .Field<&C::Speed>("Speed")
        .Field<&C::AngularVelocity>("AngularVelocity")
        .Field<&C::EngineRPM>("EngineRPM")
        .Field<&C::IsLGrounded>("IsLGrounded")
        .Field<&C::IsRGrounded>("IsRGrounded")
        .Field<&C::IsFGrounded>("IsFGrounded")
        .Field<&C::IsBGrounded>("IsBGrounded")
        .Field<&C::WheelRPML>("WheelRPML")
        .Field<&C::WheelRPMR>("WheelRPMR")
        .Field<&C::ControlType>("ControlType")
        .Field<&C::Gas>("Gas")
        .Field<&C::Steer>("Steer")
        .Field<&C::CanControl>("CanControl")
        .Field<&C::StickDir>("StickDir")
        .Property(
            "BodyMaterial", [](const C& c) { return c.BodyMaterial.get(); },
            [](C& c, Engine::Material* m) { c.BodyMaterial = Engine::Material::Shared(m); })
        .Property(
            "DestroyMaterial", [](const C& c) { return c.DestroyMaterial.get(); },
            [](C& c, Engine::Material* m) { c.DestroyMaterial = Engine::Material::Shared(m); })
        .Field<&C::ChassisToPosition>("ChassisToPosition")
        .Field<&C::ChassisToRotation>("ChassisToRotation")
        .Field<&C::NetHullPositionArrive>("NetHullPositionArrive")
        .Field<&C::NetHullRotationArrive>("NetHullRotationArrive")
        .Property<&C::position>("position")
        .Property<&C::rotation>("rotation")
        .Method<&C::Init>("Init", {"tank", "Mass", "AngularDrag", "TrackThick", "ForwardEngineTorque",
                                   "BackEngineTorque", "BrakeTorque", "SteerTorque", "MinEngineRPM",
                                   "MaxEngineRPM", "SumHullRotation", "SumMoveSpeed", "AntiFlipOverForce"})
        .Method<&C::SetControlType>("SetControlType", {"controlType"})
        .Method<&C::SetCanControl>("SetCanControl", {"canControl"})
        .Method<&C::SetInput>("SetInput", {"gas", "steer"})
        .Method<&C::SetMoveSpeed>("SetMoveSpeed", {"moveSpeed"})
        .Method<&C::UpdateInputOPMode0>("UpdateInputOPMode0", {"stickDir"})
        .Method<&C::UpdateInputOPMode1>("UpdateInputOPMode1", {"stickDir"})
        .Method<&C::UpdateInputOPMode2>("UpdateInputOPMode2", {"stickDir"})
        .Method<&C::UpdateInputOPModeCommon>("UpdateInputOPModeCommon", {"stickDir", "forwardSteerPower"})
        .Method<&C::UpdateEngineSounds>(
            "UpdateEngineSounds", {"sfxOn", "engineRunning", "deltaTime", "moveAudioMaxVolume",
                                   "idleAudioMaxVolume", "idleAudioThresholdPercent", "minPitch", "maxPitch"})
        .Method<&C::Fire>("Fire", {"recoil"})
        .Method<&C::ChangeMoveTo>("ChangeMoveTo", {"pointX", "pointY", "pointZ", "angleX", "angleY", "angleZ",
                                                   "velocity", "wheelRPML", "wheelRPMR"})
        .Method("SetUpMaterial",
                [](C& c, Engine::Material* body, Engine::Material* destroy) {
                    // Turns both plain pointers into shared ones before the call, since
                    // `SetUpMaterial` takes shared ownership. The call is virtual, so on a tracked
                    // chassis it reaches the override that also fetches the track materials and
                    // assigns the tank shader.
                    c.SetUpMaterial(Engine::Material::Shared(body), Engine::Material::Shared(destroy));
                },
                {"BodyMaterial", "DestroyMaterial"})
        .Method<&C::ChangeDestroyMaterial>("ChangeDestroyMaterial")
        .Method<&C::ChangeNormalMaterial>("ChangeNormalMaterial")
        .Method<&C::ChangePattern>("ChangePattern", {"pattern", "MaterialConfs"})
        .Method<&C::DestroyAsset>("DestroyAsset")
        .Method<&C::Move>("Move")
        .Method<&C::MoveNet>("MoveNet")
        .Method<&C::AnimateWheel>("AnimateWheel")
        .Method<&C::AnimateWheelNet>("AnimateWheelNet")
        .Method<&C::AntiFlipOver>("AntiFlipOver")
        .Method<&C::OverTorque>("OverTorque", {"wheelData"})
        .Method<&C::ApplyMotorTorque>("ApplyMotorTorque", {"wheelData", "motorTorque"})
        .Method<&C::ApplyBrakeTorque>("ApplyBrakeTorque", {"wheelData", "brakeTorque"})
        .Method<&C::Frictions>("Frictions", {"wheelData"});

    using T = ChassisTrackBase;
    // Adds only what the tracked chassis has beyond its base. `Move`, `MoveNet`, `AnimateWheel`
    // and the other overrides are not listed again: they are registered on the base through
    // pointers to virtual methods, and calling such a pointer runs the override of the actual
    // object. The track renderers and colliders are authored, while the track materials and
    // offsets are runtime state: `SetUpMaterial` takes the materials from the renderers, and the
    // animation methods accumulate the offsets. The static helpers `AntiFlipDirection` and
    // `IsBraking` are not registered here, so a script that needs them would need a new entry.
    Engine::DeclareComponent<T>("Game.ChassisTrackBase")
        .Base<ChassisBase>()
        .Field<&T::TrackLeftRender>("TrackLeftRender")
        .Authored()
        .Field<&T::TrackRightRender>("TrackRightRender")
        .Authored()
        .Field<&T::TrackLCollider>("TrackLCollider")
        .Authored()
        .Field<&T::TrackRCollider>("TrackRCollider")
        .Authored()
        .Property(
            "TrackLMaterial", [](const T& t) { return t.TrackLMaterial.get(); },
            [](T& t, Engine::Material* m) { t.TrackLMaterial = Engine::Material::Shared(m); })
        .Property(
            "TrackRMaterial", [](const T& t) { return t.TrackRMaterial.get(); },
            [](T& t, Engine::Material* m) { t.TrackRMaterial = Engine::Material::Shared(m); })
        .Field<&T::TrackLMaterialOffset>("TrackLMaterialOffset")
        .Field<&T::TrackRMaterialOffset>("TrackRMaterialOffset")
        .Method<&T::AnimateOneWheel>("AnimateOneWheel", {"groundWheel"});
}

} // namespace Game
