#pragma once

#include "battle/vehicle/WheelGroundData.h"
#include "battle/vehicle/WheelUpData.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
class Material;
class MeshCollider;
class Renderer;
class Rigidbody;
class Texture;
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// The hull of a vehicle with its rigid body and wheel colliders: turns stick or script input into throttle
// (`Gas`) and yaw (`Steer`), throttle into wheel torque, and holds a remote vehicle's target pose. How the
// hull moves, animates and rights itself is the concrete chassis' business.
class ChassisBase : public Engine::Behaviour {
public:
    ChassisBase();
    ~ChassisBase() override;

    Engine::Ref<TankUnit> Tank;
    Engine::Ref<Engine::Transform> Hull;
    Engine::Ref<Engine::Renderer> BodyRender;
    Engine::Ref<Engine::Rigidbody> Rigidbody;
    Engine::Ref<Engine::MeshCollider> HullCollider;
    // Hull dimensions in metres, authored on the model.
    float Height = 0.0f;
    float Width = 0.0f;
    float Length = 0.0f;
    std::vector<WheelUpData> WheelLU;
    std::vector<WheelUpData> WheelRU;
    std::vector<WheelGroundData> WheelLD;
    std::vector<WheelGroundData> WheelRD;
    WheelGroundData FrontWheelL;
    WheelGroundData FrontWheelR;
    WheelGroundData BackWheelL;
    WheelGroundData BackWheelR;
    // Throttle factor by speed, rebuilt by SetMoveSpeed.
    std::shared_ptr<Engine::AnimationCurve> EngineTorqueCurve;
    // Clip names of the vehicle's registered engine sound sources.
    std::string MoveAudio;
    std::string IdleAudio;
    // Kept for the scripts; the motion code does not read them.
    float Mass = 0.0f;
    float AngularDrag = 0.0f;
    float TrackThick = 0.0f;
    float SteerTorque = 0.0f;
    float ForwardEngineTorque = 0.0f;
    float BackEngineTorque = 0.0f;
    float BrakeTorque = 0.0f;
    float MinEngineRPM = 0.0f;
    float MaxEngineRPM = 0.0f;
    // Degrees per second at full steer.
    float SumHullRotation = 0.0f;
    // Top speed; no motor torque at or above it.
    float SumMoveSpeed = 0.0f;
    // Metres per second squared.
    float AntiFlipOverForce = 0.0f;
    float Speed = 0.0f;
    // Radians per second about world up.
    float AngularVelocity = 0.0f;
    float EngineRPM = 0.0f;
    bool IsLGrounded = true;
    bool IsRGrounded = true;
    bool IsFGrounded = true;
    bool IsBGrounded = true;
    float WheelRPML = 0.0f;
    float WheelRPMR = 0.0f;
    std::int32_t ControlType = 0;
    float Gas = 0.0f;
    // Positive turns the hull clockwise seen from above.
    float Steer = 0.0f;
    bool CanControl = false;
    // The last stick of the local player, (x, 0, y).
    Engine::Vector3 StickDir;
    std::shared_ptr<Engine::Material> BodyMaterial;
    std::shared_ptr<Engine::Material> DestroyMaterial;
    // A remote vehicle's target pose.
    Engine::Vector3 ChassisToPosition;
    Engine::Quaternion ChassisToRotation = Engine::Quaternion::identity;
    bool NetHullPositionArrive = false;
    bool NetHullRotationArrive = false;

    void Init(TankUnit* tank, float Mass, float AngularDrag, float TrackThick, float ForwardEngineTorque,
              float BackEngineTorque, float BrakeTorque, float SteerTorque, float MinEngineRPM,
              float MaxEngineRPM, float SumHullRotation, float SumMoveSpeed, float AntiFlipOverForce);
    void SetControlType(std::int32_t controlType);
    void SetCanControl(bool canControl);
    // The scripts' drive command; in reverse the steer turns the hull the other way.
    void SetInput(float gas, float steer);
    void SetMoveSpeed(float moveSpeed);

    void UpdateInputOPMode0(const Engine::Vector3& stickDir);
    void UpdateInputOPMode1(const Engine::Vector3& stickDir);
    void UpdateInputOPMode2(const Engine::Vector3& stickDir);
    void UpdateInputOPModeCommon(const Engine::Vector3& stickDir, bool forwardSteerPower);

    void UpdateEngineSounds(bool sfxOn, bool engineRunning, float deltaTime, float moveAudioMaxVolume,
                            float idleAudioMaxVolume, float idleAudioThresholdPercent, float minPitch,
                            float maxPitch);

    Engine::Vector3 position() const;
    Engine::Quaternion rotation() const;

    bool OverTorque(const WheelGroundData& wheelData) const;
    void ApplyMotorTorque(const WheelGroundData& wheelData, float motorTorque) const;
    void ApplyBrakeTorque(const WheelGroundData& wheelData, float brakeTorque) const;
    void Frictions(const WheelGroundData& wheelData) const;

    virtual void SetUpMaterial(std::shared_ptr<Engine::Material> BodyMaterial,
                               std::shared_ptr<Engine::Material> DestroyMaterial);
    virtual void ChangeDestroyMaterial();
    virtual void ChangeNormalMaterial();
    virtual void ChangePattern(Engine::Texture* pattern, const std::vector<float>& MaterialConfs);
    virtual void ChangeMoveTo(float pointX, float pointY, float pointZ, float angleX, float angleY,
                              float angleZ, float velocity, float wheelRPML, float wheelRPMR);
    virtual void Move() = 0;
    virtual void MoveNet() = 0;
    virtual void AnimateWheel() = 0;
    virtual void AnimateWheelNet() = 0;
    virtual void AntiFlipOver() = 0;
    virtual void Fire(float recoil);
    virtual void DestroyAsset();

    void FixedUpdate() override;
    void LateUpdate() override;
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

protected:
    void FixedUpdateOwner();
    // Zeroes the input and answers true while the player may not drive.
    bool DropInputWithoutControl();
    // `Hull`; throws Engine::MissingReferenceError when the model gives none.
    const Engine::Transform& HullNode() const;
    // Throws std::invalid_argument naming MaterialConfs when it has fewer than `needed` entries.
    void CheckMaterialConfs(const std::vector<float>& confs, std::size_t needed) const;
    // Camouflage texture and confs[first .. first + 2] (intensity, metallic, smoothness).
    static void ApplyPattern(Engine::Material& material, Engine::Texture* pattern,
                             const std::vector<float>& confs, std::size_t first);
};

} // namespace Game
