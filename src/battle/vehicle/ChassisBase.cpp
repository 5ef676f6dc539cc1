#include "battle/vehicle/ChassisBase.h"

#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "battle/vehicle/WheelRecords.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/InputDevice.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/TankControlType.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Game {

namespace {

using Engine::Mathf;
using Engine::Vector3;

float SignOf(float x) {
    return x > 0.0f ? 1.0f : -1.0f;
}

// 0 inside the dead zone, else the size limited to [lo, hi] with the stick's side.
float Deflection(float x, float deadZone, float lo, float hi) {
    if (std::fabs(x) < deadZone) return 0.0f;
    return SignOf(x) * Mathf::Clamp(std::fabs(x), lo, hi);
}

Vector3 Flattened(Vector3 v) {
    v.y = 0.0f;
    return v.normalized();
}

} // namespace

ChassisBase::ChassisBase() = default;
ChassisBase::~ChassisBase() = default;

void ChassisBase::Init(TankUnit* tank, float mass, float angularDrag, float trackThick,
                       float forwardEngineTorque, float backEngineTorque, float brakeTorque,
                       float steerTorque, float minEngineRPM, float maxEngineRPM, float sumHullRotation,
                       float sumMoveSpeed, float antiFlipOverForce) {
    Tank = tank;
    Mass = mass;
    AngularDrag = angularDrag;
    TrackThick = trackThick;
    ForwardEngineTorque = forwardEngineTorque;
    BackEngineTorque = backEngineTorque;
    BrakeTorque = brakeTorque;
    SteerTorque = steerTorque;
    MinEngineRPM = minEngineRPM;
    MaxEngineRPM = maxEngineRPM;
    SumHullRotation = sumHullRotation;
    SetMoveSpeed(sumMoveSpeed);
    AntiFlipOverForce = antiFlipOverForce;
}

void ChassisBase::SetControlType(std::int32_t controlType) {
    ControlType = controlType;
}

void ChassisBase::SetCanControl(bool canControl) {
    CanControl = canControl;
    if (!canControl) {
        Gas = 0.0f;
        Steer = 0.0f;
    }
}

void ChassisBase::SetInput(float gas, float steer) {
    Gas = gas;
    Steer = gas < 0.0f ? -steer : steer;
}

void ChassisBase::SetMoveSpeed(float moveSpeed) {
    if (!std::isfinite(moveSpeed))
        throw std::invalid_argument("ChassisBase.SetMoveSpeed: moveSpeed must be finite, got " +
                                    std::to_string(moveSpeed));
    SumMoveSpeed = moveSpeed;
    // Full torque from standstill easing to none at top speed, flat tangents at both keys. A top speed of 0
    // or less leaves no speed with torque (two keys cannot share time 0). Keys added in order need no sort.
    auto curve = std::make_shared<Engine::AnimationCurve>();
    if (moveSpeed > 0.0f) {
        curve->AddKey(Engine::Keyframe{0.0f, 1.0f, 0.0f, 0.0f});
        curve->AddKey(Engine::Keyframe{moveSpeed, 0.0f, 0.0f, 0.0f});
    } else {
        curve->AddKey(Engine::Keyframe{0.0f, 0.0f, 0.0f, 0.0f});
    }
    EngineTorqueCurve = std::move(curve);
}

void ChassisBase::FixedUpdate() {
    switch (ControlType) {
    case TankControlType::MODE_OWNER:
        FixedUpdateOwner();
        break;
    case TankControlType::MODE_AI:
        Move();
        AntiFlipOver();
        break;
    case TankControlType::MODE_NET:
        MoveNet();
        break;
    default:
        break;
    }
}

void ChassisBase::LateUpdate() {
    if (ControlType == TankControlType::MODE_NET)
        AnimateWheelNet();
    else
        AnimateWheel();
}

void ChassisBase::FixedUpdateOwner() {
    const Engine::Vector2 stick = Engine::InputDevice::ActiveDevice().LeftStick().Value();
    StickDir = Vector3(stick.x, 0.0f, stick.y);
    switch (GlobalData::OpMode) {
    case 2:
        UpdateInputOPMode2(StickDir);
        break;
    case 1:
        UpdateInputOPMode1(StickDir);
        break;
    case 0:
        UpdateInputOPMode0(StickDir);
        break;
    default:
        Gas = 0.0f;
        Steer = 0.0f;
        break;
    }
    Move();
    AntiFlipOver();
}

bool ChassisBase::DropInputWithoutControl() {
    if (CanControl) return false;
    Gas = 0.0f;
    Steer = 0.0f;
    return true;
}

void ChassisBase::UpdateInputOPModeCommon(const Vector3& stickDir, bool forwardSteerPower) {
    if (DropInputWithoutControl()) return;
    const float x = stickDir.x;
    const float z = stickDir.z;
    const auto onTheSpot = [x] {
        return Deflection(x, GlobalData::StickX_Threshold, GlobalData::Steer_MinThreshold,
                          GlobalData::Steer_MaxThreshold);
    };
    float g = 0.0f;
    float a = 0.0f;
    if (std::fabs(z) < GlobalData::StickZ_Threshold) {
        a = onTheSpot();
    } else {
        const float size =
            Mathf::Clamp(stickDir.magnitude(), GlobalData::Gas_MinThreshold, GlobalData::Gas_MaxThreshold);
        g = z > 0.0f ? size : -size;
        if (g > 0.0f) {
            a = Deflection(x, GlobalData::ForwardStickX_Threshold, GlobalData::ForwardSteer_MinThreshold,
                           GlobalData::ForwardSteer_MaxThreshold);
            if (forwardSteerPower) a *= std::fabs(a);
        } else if (g < 0.0f) {
            const float b =
                Deflection(x, GlobalData::BackStickX_Threshold, GlobalData::BackSteer_MinThreshold,
                           GlobalData::BackSteer_MaxThreshold);
            a = GlobalData::IsBackReverse ? b : -b;
        } else {
            a = onTheSpot();
        }
    }
    Gas = g;
    Steer = g < 0.0f ? -a : a;
}

void ChassisBase::UpdateInputOPMode1(const Vector3& stickDir) {
    if (DropInputWithoutControl()) return;
    UpdateInputOPModeCommon(stickDir, true);
}

void ChassisBase::UpdateInputOPMode0(const Vector3& stickDir) {
    if (DropInputWithoutControl()) return;
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera) throw std::runtime_error("ChassisBase.UpdateInputOPMode0: there is no main camera");
    const Vector3 h = Flattened(HullNode().forward());
    const Vector3 c = Flattened(camera->transform()->forward());
    const Vector3 s = Engine::Quaternion::FromToRotation(h, c) * stickDir;
    UpdateInputOPModeCommon(s, false);
}

void ChassisBase::UpdateInputOPMode2(const Vector3& stickDir) {
    if (DropInputWithoutControl()) return;
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera) return;
    const Vector3 h = Flattened(HullNode().forward());
    const Vector3 f = camera->transform()->InverseTransformDirection(h);
    const float angle = Vector3::Angle(f, stickDir);
    const float m = stickDir.magnitude();
    const Vector3 c = Vector3::Cross(f, stickDir);
    const float target = std::floor(angle) <= 90.0f ? m : -m;
    Gas = Mathf::Lerp(Gas, target, 10.0f * Engine::Time::deltaTime());
    const float s = m * c.y;
    Steer = Gas < 0.0f ? -s : s;
}

void ChassisBase::UpdateEngineSounds(bool sfxOn, bool engineRunning, float deltaTime,
                                     float moveAudioMaxVolume, float idleAudioMaxVolume,
                                     float idleAudioThresholdPercent, float minPitch, float maxPitch) {
    Engine::AudioSource* mv = Tank.Require().GetAudioSource(MoveAudio);
    Engine::AudioSource* iv = Tank.Require().GetAudioSource(IdleAudio);
    if (!mv || !iv)
        throw std::runtime_error("ChassisBase.UpdateEngineSounds: vehicle '" + Tank.Require().name() +
                                 "' has no sound source for " +
                                 (!mv ? "MoveAudio '" + MoveAudio + "'" : "IdleAudio '" + IdleAudio + "'"));
    if (!sfxOn) {
        mv->SetVolume(0.0f);
        iv->SetVolume(0.0f);
        return;
    }
    const float r = EngineRPM / MaxEngineRPM;
    const float k = 10.0f * deltaTime;
    const float p = engineRunning ? Mathf::Lerp(minPitch, maxPitch, r) : 0.0f;
    mv->SetVolume(
        Mathf::Lerp(mv->volume(), Mathf::Clamp(Mathf::Clamp(r, 0.0f, 1.0f), 0.0f, moveAudioMaxVolume), k));
    mv->pitch = Mathf::Lerp(mv->pitch, p, k);
    const float d = idleAudioMaxVolume - mv->volume();
    iv->SetVolume(d < idleAudioMaxVolume * idleAudioThresholdPercent ? 0.0f : d);
    iv->pitch = Mathf::Lerp(iv->pitch, p, k);
}

Vector3 ChassisBase::position() const {
    return transform()->position();
}

Engine::Quaternion ChassisBase::rotation() const {
    return transform()->rotation();
}

const Engine::Transform& ChassisBase::HullNode() const {
    return Hull.Require();
}

bool ChassisBase::OverTorque(const WheelGroundData& wheelData) const {
    if (Speed >= SumMoveSpeed) return true;
    return !wheelData.wheelCollider.Require().isGrounded();
}

void ChassisBase::ApplyMotorTorque(const WheelGroundData& wheelData, float motorTorque) const {
    wheelData.wheelCollider.Require().SetMotorTorque(OverTorque(wheelData) ? 0.0f : motorTorque);
}

void ChassisBase::ApplyBrakeTorque(const WheelGroundData& wheelData, float brakeTorque) const {
    wheelData.wheelCollider.Require().SetBrakeTorque(brakeTorque);
}

void ChassisBase::Frictions(const WheelGroundData& wheelData) const {
    wheelData.wheelCollider.Require().SetWheelDampingRate(Mathf::Lerp(500.0f, 50.0f, std::fabs(Gas)));
}

void ChassisBase::Fire(float recoil) {
    if (recoil == 0.0f) return;
    const Vector3 forward = Tank.Require().Turret.Require().Turret.Require().forward();
    Rigidbody.Require().AddForce(forward * -recoil, Engine::ForceMode::Impulse);
}

void ChassisBase::ChangeMoveTo(float pointX, float pointY, float pointZ, float angleX, float angleY,
                               float angleZ, float /*velocity*/, float wheelRPML, float wheelRPMR) {
    ChassisToPosition = Vector3(pointX, pointY, pointZ);
    ChassisToRotation = Engine::Quaternion::Euler(angleX, angleY, angleZ);
    WheelRPML = wheelRPML;
    WheelRPMR = wheelRPMR;
    NetHullPositionArrive = false;
    NetHullRotationArrive = false;
}

void ChassisBase::SetUpMaterial(std::shared_ptr<Engine::Material> bodyMaterial,
                                std::shared_ptr<Engine::Material> destroyMaterial) {
    BodyMaterial = std::move(bodyMaterial);
    DestroyMaterial = std::move(destroyMaterial);
}

void ChassisBase::ChangeDestroyMaterial() {
    BodyRender.Require().SetMaterial(DestroyMaterial);
}

void ChassisBase::ChangeNormalMaterial() {
    BodyRender.Require().SetMaterial(BodyMaterial);
}

void ChassisBase::CheckMaterialConfs(const std::vector<float>& confs, std::size_t needed) const {
    if (confs.size() < needed)
        throw std::invalid_argument("ChassisBase.ChangePattern: MaterialConfs of '" + name() + "' needs " +
                                    std::to_string(needed) + " entries, got " + std::to_string(confs.size()));
}

void ChassisBase::ApplyPattern(Engine::Material& material, Engine::Texture* pattern,
                               const std::vector<float>& confs, std::size_t first) {
    material.SetTexture("_CamoTex", pattern);
    material.SetFloat("_CamoIntensity", confs[first]);
    material.SetFloat("_Metallic", confs[first + 1]);
    material.SetFloat("_Smoothness", confs[first + 2]);
}

void ChassisBase::ChangePattern(Engine::Texture* pattern, const std::vector<float>& MaterialConfs) {
    CheckMaterialConfs(MaterialConfs, 3);
    if (!BodyMaterial) return;
    ApplyPattern(*BodyMaterial, pattern, MaterialConfs, 0);
}

void ChassisBase::DestroyAsset() {
    Engine::Object::Destroy(BodyMaterial.get());
    Engine::Object::Destroy(DestroyMaterial.get());
    BodyMaterial.reset();
    DestroyMaterial.reset();
}

void ChassisBase::CopyUnauthored(const Engine::Component& /*original*/, const Engine::ObjectRemap& remap) {
    RepointWheelRecords(*this, remap);
}

} // namespace Game
