#pragma once

#include "battle/room/NamedSounds.h"
#include "battle/vehicle/MapNodePool.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class Animator;
class AudioSource;
class Collider;
class Material;
class Renderer;
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;
class LOSAimScanner;

// A vehicle's weapon mount: a yaw node turning about the hull's up axis, a pitch node (the gun base) tilting
// the gun, muzzle points, an optional firing animator and named sound sources. Aims each late frame (the
// camera for the local player, the attack target for a computer-driven vehicle, received angles for a
// remote one); the local player's turret searches for targets each fixed step. Firing is only a signal:
// the scripts make the projectile and call Fire for the animation.
class TurretBase : public Engine::Behaviour {
public:
    // Size of each of the three hit buffers.
    static constexpr std::int32_t HIT_BUFFER_SIZE = 20;

    TurretBase();

    // ---- Fields, as the scripts and content see them (angles in degrees, lengths in metres).

    Engine::Ref<TankUnit> Tank;
    // The yaw node; Init makes it the base turret's, so an equipment turret shares it.
    Engine::Ref<Engine::Transform> Turret;
    // The pitch node; its forward direction is the gun's line.
    Engine::Ref<Engine::Transform> Gunbase;
    // Muzzle points, indexed from 0; empty when the turret has none.
    std::vector<Engine::Ref<Engine::Transform>> Muzzles;
    Engine::Ref<Engine::Renderer> TurretRender;
    Engine::Ref<Engine::Collider> TurretCollider;
    float Height = 0.0f;
    Engine::Ref<Engine::Animator> TurretAnimator;
    // Clip name to the source that plays it (this object and its descendants).
    NamedSounds::Map AudioSources;
    // Most targets a non-line-of-sight search holds at once; a whole number.
    float LockCount = 0.0f;
    // Pitch limits about the gun base's local x axis, positive tilting down: Up is the lower bound.
    float GunThresholdDown = 0.0f;
    float GunThresholdUp = 0.0f;
    // Greatest horizontal angle to a non-line-of-sight target; 0 means no limit.
    float GunThresholdSide = 0.0f;
    float GunUpAndDownSpeed = 0.0f; // degrees per second
    float TurretRotateSpeed = 0.0f; // degrees per second
    float ViewRange = 0.0f;
    float ViewRangeSqr = 0.0f;
    float GunRayLen = 0.0f;
    std::int32_t TankAimLayerMask = 0;
    std::int32_t SightBlockLayerMask = 0;
    std::int32_t ControlType = 0;
    bool CanControl = false;
    // Authored for content; the host does not use it.
    Engine::Ref<Engine::Transform> GunAim;
    // World rotations of the yaw and pitch nodes at the end of the last aiming step.
    Engine::Quaternion LastTurretRotation = Engine::Quaternion::identity;
    Engine::Quaternion LastGunRotation = Engine::Quaternion::identity;
    std::shared_ptr<Engine::Material> BodyMaterial;
    std::shared_ptr<Engine::Material> DestroyMaterial;
    // A TurretAimType value: "LOS" or "NLOS".
    std::string AimType;
    // Only on the local player's line-of-sight turrets. Qualified: the field shares the type's name.
    Engine::Ref<Game::LOSAimScanner> LOSAimScanner;
    std::vector<Engine::RaycastHit> FindAttackTargetHits;
    std::vector<Engine::RaycastHit> FindDefaultTargetHits;
    std::vector<Engine::RaycastHit> AimedTestTargetHits;
    // Where the gun aims when no target is aimed.
    Engine::Vector3 DefaultAimPoint;
    // A vehicle's ObjId to the world point aimed at on it.
    std::map<std::int16_t, Engine::Vector3> AimPoints;
    // Aimed vehicles, best first.
    std::vector<Engine::Ref<TankUnit>> AimedUnits;
    // Whether the gun's line hits the attack target now.
    bool AttackTargetAimed = false;
    // A remote turret's received local rotations.
    Engine::Quaternion TurretToRotation = Engine::Quaternion::identity;
    Engine::Quaternion GunToRotation = Engine::Quaternion::identity;
    bool NetRurretRotationArrive = false;
    bool NetGunRotationArrive = false;
    // Scratch of the non-line-of-sight search.
    std::map<std::int16_t, Engine::Vector3> _tmpAimPoints;
    std::vector<Engine::Ref<TankUnit>> _tmpAimedUnits;

    // ---- Virtual operations, in slot order.

    virtual void SetUpMaterial(std::shared_ptr<Engine::Material> bodyMaterial,
                               std::shared_ptr<Engine::Material> destroyMaterial);
    virtual void ChangeDestroyMaterial();
    virtual void ChangeNormalMaterial();
    // Sets "_CamoTex", "_CamoIntensity", "_Metallic" and "_Smoothness" on BodyMaterial from entries 0 to 2.
    // Throws std::invalid_argument naming MaterialConfs when it has fewer than three entries.
    virtual void ChangePattern(Engine::Object* pattern, const std::vector<float>& MaterialConfs);
    // The remote targets: yaw (0, turretAngleY, 0), pitch (gunAngleX, 0, 0); both not yet arrived.
    virtual void ChangeMoveTo(float turretAngleY, float gunAngleX);
    // Animator "state" = 1, respectively 2.
    virtual void PreFire();
    virtual void AfterFire();
    // Sets the trigger "fire_" + the two-digit 1-based muzzle number, when the animator has it.
    virtual void Fire(std::int32_t muzzleIndex);
    virtual void StopFireAnimation();
    // Target search (defined with the target acquisition code).
    virtual void FindTargetLOS();
    virtual void FindTargetNLOS();
    virtual void FindTargetDefault();

    // ---- Set-up.

    // Binds the turret to its vehicle. Throws std::invalid_argument naming tank when it is absent or has no
    // base turret, and std::runtime_error naming the clip when two sound sources share a clip name (the
    // rest of Init does not run then).
    void Init(TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
              float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
              float turretRotateSpeed, float viewRange, float gunRayLen, std::int32_t tankAimLayerMask,
              std::int32_t sightBlockLayerMask);
    void SetControlType(std::int32_t controlType);
    void SetCanControl(bool canControl);

    // The component's world position and rotation.
    Engine::Vector3 position() const;
    Engine::Quaternion rotation() const;

    // ---- Muzzles.

    std::int32_t GetMuzzleCount() const;
    // Null when muzzleIndex is outside the muzzles or the muzzle was destroyed.
    Engine::Transform* GetMuzzle(std::int32_t muzzleIndex) const;
    // The muzzle's world position and rotation; the zero vector and identity without that muzzle.
    void GetMuzzleInfo(std::int32_t muzzleIndex, Engine::Vector3& start, Engine::Quaternion& rotation) const;

    // ---- Rotation.

    // Takes over another turret's yaw, pitch, remembered rotations and network targets.
    void CopyRotationFromAnother(TurretBase* another);
    // World rotations of the yaw and pitch nodes.
    void GetRotations(Engine::Quaternion& turretR, Engine::Quaternion& gunR) const;
    void SetRotations(const Engine::Quaternion& turretR, const Engine::Quaternion& gunR);
    // Aims for one late frame: camera-led for the local player, towards the attack target for the
    // computer; the gun tilts (line of sight only) within its limits.
    void RotateTurret();
    // A remote turret eases towards TurretToRotation and GunToRotation.
    void RotateTurretNet();

    // ---- Aimed vehicles.

    std::int32_t GetAimedUnitsCount() const;
    // The node of that vehicle's base turret; null outside the list or for a vehicle that is gone.
    Engine::Transform* GetAimedUnit(std::int32_t index) const;

    // ---- Target search (defined with the target acquisition code).

    // Makes the aiming scanner that follows the yaw node.
    void AddLOSAimScanner();
    // Whether the gun's line now hits the attack target (AttackTargetAimed).
    void CheckAttackTargetAimed();
    // The first aimed vehicle when it is alive and an enemy, else null.
    TankUnit* GetAttackTarget() const;
    bool HasAttackTarget() const;

    // ---- Sounds, as the vehicle's.

    Engine::AudioSource* GetAudioSource(std::string_view name) const;
    void PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                   bool stopOther);
    void StopSound(std::string_view name);
    void StopAllSounds();

    // ---- Engine hooks.

    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

protected:
    // Whether the animator stays off on remote and garage vehicles (the guided-weapon turrets).
    virtual bool AnimatorOffWhenRemote() const { return false; }

private:
    // The nodes of AimPoints and _tmpAimPoints, kept for the next search: each holds at most one entry per
    // room object, so a search allocates only when the room has grown.
    MapNodePool<std::map<std::int16_t, Engine::Vector3>> _aimPointNodes;

    void RegisterAudioSources();
    void RotateTurretYawCamera(float cameraYaw);
    void RotateTurretYawAhead(std::int32_t objId, const Engine::Vector3& aim);
    void RotateGun(const Engine::Vector3& aim);
};

} // namespace Game
