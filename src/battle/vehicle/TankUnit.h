#pragma once

#include "battle/room/NamedSounds.h"
#include "battle/vehicle/MapNodePool.h"
#include "battle/vehicle/Unit.h"
#include "engine/core/Ref.h"
#include "engine/loop/Coroutine.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class AudioSource;
class Collider;
class Collision;
class Material;
class NavMeshObstacle;
class Texture2D;
} // namespace Engine

namespace Game {

class ChassisBase;
class ICollisionCallback;
class TurretBase;

// The root component of a vehicle: ties its chassis, base turret and mounted equipment together, owns its
// named sounds and materials, passes contacts to the scripts and keeps two slow background tables (room
// object distances, vehicles in sight) up to date on the fixed step.
class TankUnit : public Unit {
public:
    TankUnit();

    // The local player's vehicle: the last one whose Init ran with GlobalData::Guid.
    static inline Engine::Ref<TankUnit> Main;

    float AimedPositionYOffset = 0.0f;
    std::string PatternNo;
    // Camouflage numbers: 0..2 hull and turrets, 3..5 tracks (intensity, metallic, smoothness).
    std::vector<float> MaterialConfs;
    Engine::Ref<TurretBase> Equip;
    Engine::Ref<TurretBase> Turret;
    Engine::Ref<ChassisBase> Chassis;
    // Kept for the scripts only.
    Engine::Ref<Engine::NavMeshObstacle> NavMeshObstacle;
    std::string LayerName;
    std::int32_t ControlType = 0;
    bool CanControl = false;
    std::shared_ptr<Engine::Material> BodyMaterial;
    std::shared_ptr<Engine::Material> DestroyMaterial;
    // Clip name -> sound source on the vehicle's root object.
    NamedSounds::Map AudioSources;
    std::shared_ptr<ICollisionCallback> callback;
    // Scratch written by a turret's target search about this vehicle as a candidate; 999 = not measured.
    float ToOwnerAngleH = 999.0f;
    float ToOwnerAngleV = 999.0f;
    float ToOwnerDistanceSqr = 0.0f;
    bool InTestTankBarrierLoop = false;
    bool InRoomObjDistanceLoop = false;
    std::int32_t TankBarrierTestLayerMask = 0;
    std::map<std::int16_t, Engine::Ref<TankUnit>> UnitsInSight;
    std::map<std::int16_t, float> ToRoomObjDistance;

    // Set-up; throws std::runtime_error (naming both sources) when two root sources share a clip name.
    virtual void Init(std::int32_t controlType, const std::string& LayerName, std::int16_t objId,
                      std::int64_t guid, std::int32_t group, const std::string& PatternNo,
                      const std::string& MaterialConf, float Mass, float AngularDrag, float TrackThick,
                      float AimedPositionYOffset, float ForwardEngineTorque, float BackEngineTorque,
                      float BrakeTorque, float SteerTorque, float MinEngineRPM, float MaxEngineRPM,
                      float SumHullRotation, float SumMoveSpeed, float AntiFlipOverForce,
                      std::int32_t LockCount, float GunThresholdDown, float GunThresholdUp,
                      float GunThresholdSide, const std::string& AimType, float GunUpAndDownSpeed,
                      float TurretRotateSpeed, float ViewRange, float GunRayLen,
                      std::int32_t TankAimLayerMask, std::int32_t SightBlockLayerMask,
                      std::int32_t TankBarrierTestLayerMask);
    virtual bool HasAimedTarget();
    virtual void GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint);
    virtual void SetStandPoint(float pointX, float pointY, float pointZ, float angleX, float angleY,
                               float angleZ, float turretAngleY, float gunAngleX, float velocity);
    virtual void ChangeMoveTo(float pointX, float pointY, float pointZ, float angleX, float angleY,
                              float angleZ, float velocity, float wheelRPML, float wheelRPMR,
                              float turretAngleY, float gunAngleX);
    virtual void GetSyncParams(float& speed, float& wheelRPML, float& wheelRPMR, float& hullPositionX,
                               float& hullPositionY, float& hullPositionZ, float& hullRotationX,
                               float& hullRotationY, float& hullRotationZ, float& turretLocalAngleY,
                               float& gunLocalAngleX, bool& isLGrounded, bool& isRGrounded, bool& isFGrounded,
                               bool& isBGrounded);
    virtual void Fire(float recoil, std::int32_t muzzleIndex);
    virtual void StopFireAnimation();

    void SetControlType(std::int32_t controlType);
    void SetCanControl(bool canControl);
    void SetInput(float gas, float steer);
    void SetMoveSpeed(float moveSpeed);
    void SetUnitState(std::int32_t state);
    void SetAnimator(bool enable);
    // Mounts the equipment turret, or unmounts the current one when `equip` is null.
    void SetEquip(TurretBase* equip);
    TurretBase* GetCurTurret() const;
    void SetNavMeshObstacle(Engine::NavMeshObstacle* obstacle);

    void SetUpMaterial();
    void ChangeDestroyMaterial();
    void ChangeNormalMaterial();
    // Loads pattern `PatternNo` from the archive "patterns/<PatternNo>"; applied when the load completes.
    void ChangeCamo(const std::string& PatternNo, const std::string& MaterialConf);

    // World position plus the aimed-point height.
    Engine::Vector3 GetAimedPoint() const;
    // -1 when the object has not been measured.
    float GetToRoomObjDistance(std::int16_t roomObjId) const;

    Engine::AudioSource* GetAudioSource(std::string_view name) const;
    void PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                   bool stopOther);
    void StopSound(std::string_view name);
    void StopAllSounds();

    // Runs the next pass of whichever background loop is between passes, unless the vehicle is destroyed.
    // Called each fixed step (the owner's and other vehicles' fixed steps call it too). Each loop is one
    // coroutine for as long as the vehicle stays active: between passes it waits for this call, so a pass
    // costs no new coroutine frame.
    void StartBackgroundLoops();
    Engine::Coroutine UpdateRoomObjDistance();
    Engine::Coroutine UpdateUnitsInView();

    void FixedUpdate() override;
    void OnDestroy() override;
    void OnCollisionEnter(const Engine::Collision& collision) override;
    void OnCollisionStay(const Engine::Collision& collision) override;
    void OnCollisionExit(const Engine::Collision& collision) override;
    void OnTriggerEnter(Engine::Collider* other) override;
    void OnTriggerStay(Engine::Collider* other) override;
    void OnTriggerExit(Engine::Collider* other) override;

protected:
    // Registers the root object's sound sources by clip name.
    void SetUpAudioSource();

private:
    // One background loop's coroutine: alive from its start until it is stopped with the vehicle's object;
    // `parked` while it waits for the next pass.
    struct BackgroundLoop {
        Engine::CoroutineHandle task;
        Engine::Coroutine::Handle parked;
        bool alive = false;
    };
    struct LoopGuard;
    struct AwaitNextPass;
    void RunNextPass(BackgroundLoop& loop, Engine::Coroutine (TankUnit::*start)());
    void RebuildRoomObjDistance();

    // Applies a loaded camouflage texture (null clears it) with the current MaterialConfs.
    void ApplyPattern(Engine::Texture2D* pattern);
    // Ids of the room-object table taken at the start of a sight pass; reused, so passes do not allocate.
    std::vector<std::int16_t> _sightIds;
    BackgroundLoop _distanceLoop, _sightLoop;
    MapNodePool<std::map<std::int16_t, float>> _distanceNodes;
    MapNodePool<std::map<std::int16_t, Engine::Ref<TankUnit>>> _sightNodes;
};

} // namespace Game
