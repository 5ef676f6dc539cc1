/*
 * Runs a vehicle's weapon mount: it turns the yaw node, tilts the gun, signals the firing
 * animation and starts the target searches. Init has to come first, because the fixed and late
 * hooks return at once while Tank is null. In a fixed step a controllable MODE_OWNER turret
 * searches for targets; in a late frame RotateTurret asks the vehicle for an aim point and turns
 * by a limited angle, while a MODE_NET turret eases towards the angles left by ChangeMoveTo. The
 * remembered world rotations link one aiming step to the next, so code that moves the nodes has to
 * keep them in mind.
 */
#include "battle/vehicle/TurretBase.h"

#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/TankControlType.h"
#include "shell/TurretAimType.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Game {

namespace {

// Rebinds each particle renderer's shared material to the loaded shader of the same name, so effects
// packed with the turret draw with the shaders this build has.
void RefreshParticleShaders(Engine::GameObject* go) {
    std::vector<Engine::ParticleSystemRenderer*> renderers;
    go->GetComponentsInChildren<Engine::ParticleSystemRenderer>(true, renderers);
    for (Engine::ParticleSystemRenderer* r : renderers) {
        const std::shared_ptr<Engine::Material> material = r->sharedMaterial();
        // The name is read from the material's current shader, so a renderer lacking either one is
        // passed over.
        if (!material || !material->shader()) continue;
        // When no loaded shader has that name, the material keeps the one it came with. The
        // material is shared, so the change shows on everything that draws with it.
        if (auto loaded = Engine::Shader::Find(material->shader()->name()))
            material->SetShader(std::move(loaded));
    }
}

bool HasParameter(const Engine::Animator& animator, std::string_view name) {
    for (const Engine::AnimatorControllerParameter& p : animator.parameters())
        if (p.name == name) return true;
    return false;
}

} // namespace

// The buffers start with 20 default entries each rather than empty, so a buffer that is not empty
// does not mean that something was hit.
TurretBase::TurretBase()
    : FindAttackTargetHits(HIT_BUFFER_SIZE), FindDefaultTargetHits(HIT_BUFFER_SIZE),
      AimedTestTargetHits(HIT_BUFFER_SIZE) {}

// ---- Set-up

void TurretBase::Init(TankUnit* tank, std::int32_t lockCount, float gunThresholdDown, float gunThresholdUp,
                      float gunThresholdSide, const std::string& aimType, float gunUpAndDownSpeed,
                      float turretRotateSpeed, float viewRange, float gunRayLen,
                      std::int32_t tankAimLayerMask, std::int32_t sightBlockLayerMask) {
    // Both checks come before any field is written, so a rejected tank leaves the turret as it
    // was.
    if (!tank) throw std::invalid_argument(fmt::format("TurretBase.Init: tank is absent (on '{}')", name()));
    if (!tank->Turret)
        throw std::invalid_argument(
            fmt::format("TurretBase.Init: tank '{}' has no base turret (on '{}')", tank->name(), name()));

    RefreshParticleShaders(gameObject());
    Tank = tank;
    Turret = tank->Turret->transform();
    // Stored as a float although it counts targets; whole numbers of this type stay exact up to
    // 16777216.
    LockCount = static_cast<float>(lockCount);
    GunThresholdDown = gunThresholdDown;
    GunThresholdUp = gunThresholdUp;
    GunThresholdSide = gunThresholdSide;
    AimType = aimType;
    GunUpAndDownSpeed = gunUpAndDownSpeed;
    TurretRotateSpeed = turretRotateSpeed;
    ViewRange = viewRange;
    // Kept beside ViewRange for comparison with squared distances, which spares a square root: a
    // range of 50 gives 2500. Code that changes ViewRange later must update this too.
    ViewRangeSqr = viewRange * viewRange;
    GunRayLen = gunRayLen;
    TankAimLayerMask = tankAimLayerMask;
    SightBlockLayerMask = sightBlockLayerMask;
    // Replaces whatever animator the field held. It must precede SetControlType, which switches
    // this animator on or off.
    TurretAnimator = GetComponentInParent<Engine::Animator>(true);
    // May throw on a clip clash. By then the fields above are already bound, but the control type
    // is not yet applied and no scanner has been made.
    RegisterAudioSources();
    SetControlType(tank->ControlType);
    // A second Init keeps the scanner it already has.
    if (tank->ControlType == TankControlType::MODE_OWNER && AimType == TurretAimType::LOS && !LOSAimScanner)
        AddLOSAimScanner();
}

void TurretBase::RegisterAudioSources() {
    std::vector<Engine::AudioSource*> sources;
    GetComponentsInChildren<Engine::AudioSource>(true, sources);
    // The lambda only words the error, naming the clip and both sources so that the clash can be
    // found in the content.
    NamedSounds::SetUp(AudioSources, sources, [this](const NamedSounds::Clash& clash) {
        return fmt::format("TurretBase.Init: two sound sources of '{}' play the clip '{}' ('{}' and '{}')",
                           name(), clash.clip, clash.first.name(), clash.second.name());
    });
}

void TurretBase::SetControlType(std::int32_t controlType) {
    ControlType = controlType;
    if (!TurretAnimator) return;
    // Relies on the numeric order of the control types: everything above MODE_AI counts as remote
    // or garage. A new type has to be numbered with this test in mind.
    const bool remoteOrGarage = controlType > TankControlType::MODE_AI;
    // Also switches the animator back on when the type changes to a local one. With the base
    // AnimatorOffWhenRemote, which returns false, it stays on for every type.
    TurretAnimator->SetEnabled(!(remoteOrGarage && AnimatorOffWhenRemote()));
}

void TurretBase::SetCanControl(bool canControl) {
    // Gates the searches of FixedUpdate and all of RotateTurret. RotateTurretNet ignores it, so
    // remote turrets turn without it.
    CanControl = canControl;
}

Engine::Vector3 TurretBase::position() const {
    return transform()->position();
}

Engine::Quaternion TurretBase::rotation() const {
    return transform()->rotation();
}

// ---- Muzzles

std::int32_t TurretBase::GetMuzzleCount() const {
    return static_cast<std::int32_t>(Muzzles.size());
}

Engine::Transform* TurretBase::GetMuzzle(std::int32_t muzzleIndex) const {
    // The signed test must come before the cast, which would turn -1 into a huge index.
    if (muzzleIndex < 0 || muzzleIndex >= GetMuzzleCount()) return nullptr;
    return Muzzles[static_cast<std::size_t>(muzzleIndex)].get();
}

void TurretBase::GetMuzzleInfo(std::int32_t muzzleIndex, Engine::Vector3& start,
                               Engine::Quaternion& rotation) const {
    if (Engine::Transform* muzzle = GetMuzzle(muzzleIndex)) {
        start = muzzle->position();
        rotation = muzzle->rotation();
    } else {
        start = Engine::Vector3::zero;
        rotation = Engine::Quaternion::identity;
    }
}

// ---- Firing animation

void TurretBase::PreFire() {
    if (TurretAnimator) TurretAnimator->SetInteger("state", 1);
}

void TurretBase::AfterFire() {
    if (TurretAnimator) TurretAnimator->SetInteger("state", 2);
}

void TurretBase::Fire(std::int32_t muzzleIndex) {
    if (!TurretAnimator) return;
    // Muzzle indexes count from 0 and triggers from 1: index 0 sets "fire_01" and index 9 sets
    // "fire_10".
    const std::string trigger = "fire_" + GameUtil::FillZeroToNumStr(2, muzzleIndex + 1);
    // Not every animator has a trigger for every muzzle; the shot then simply goes without an
    // animation.
    if (HasParameter(*TurretAnimator, trigger)) TurretAnimator->SetTrigger(trigger);
}

void TurretBase::StopFireAnimation() {}

// ---- Rotation

void TurretBase::CopyRotationFromAnother(TurretBase* another) {
    if (!another)
        throw std::invalid_argument(
            fmt::format("TurretBase.CopyRotationFromAnother: another is absent (on '{}')", name()));
    // Local rotations are copied, so the turret keeps its angle to its own hull. A node missing on
    // either side is skipped, yet the remembered rotations are still taken over.
    if (Turret && another->Turret) Turret->SetLocalRotation(another->Turret->localRotation());
    // The next camera-led step starts from this heading; without the copy the turret would jump
    // back to its own old one.
    LastTurretRotation = another->LastTurretRotation;
    if (Gunbase && another->Gunbase) Gunbase->SetLocalRotation(another->Gunbase->localRotation());
    LastGunRotation = another->LastGunRotation;
    TurretToRotation = another->TurretToRotation;
    GunToRotation = another->GunToRotation;
}

void TurretBase::GetRotations(Engine::Quaternion& turretR, Engine::Quaternion& gunR) const {
    turretR = Turret ? Turret->rotation() : Engine::Quaternion::identity;
    gunR = Gunbase ? Gunbase->rotation() : Engine::Quaternion::identity;
}

void TurretBase::SetRotations(const Engine::Quaternion& turretR, const Engine::Quaternion& gunR) {
    // Yaw goes first: where the gun base hangs under the yaw node, turning that node would
    // otherwise carry the gun off the world rotation just set. The remembered rotations stay
    // unchanged, so RotateTurretYawCamera and RotateGun still start from those.
    if (Turret) Turret->SetRotation(turretR);
    if (Gunbase) Gunbase->SetRotation(gunR);
}

void TurretBase::ChangeMoveTo(float turretAngleY, float gunAngleX) {
    TurretToRotation = Engine::Quaternion::Euler(0.0f, turretAngleY, 0.0f);
    GunToRotation = Engine::Quaternion::Euler(gunAngleX, 0.0f, 0.0f);
    // Without clearing both flags, EaseTowards would ignore the new angles once the previous ones
    // had been reached.
    NetRurretRotationArrive = false;
    NetGunRotationArrive = false;
}

namespace {

// One node's step towards its received rotation; it stops for good once within the threshold, without
// snapping onto the exact angle.
void EaseTowards(Engine::Transform* node, const Engine::Quaternion& to, bool& arrived, float threshold,
                 float sensitivity) {
    if (arrived || !node) return;
    if (Engine::Quaternion::Angle(node->localRotation(), to) <= threshold) {
        arrived = true;
        return;
    }
    // The step is a fraction of the remaining turn, so it shrinks near the goal. With a frame of
    // 0.02 s and a sensitivity of 10 the fraction is 0.2: a gap of 10 degrees becomes about 8,
    // then 6.4. It would never quite close, hence the threshold.
    node->SetLocalRotation(
        Engine::Quaternion::Lerp(node->localRotation(), to, Engine::Time::deltaTime() * sensitivity));
}

} // namespace

void TurretBase::RotateTurretNet() {
    EaseTowards(Turret.get(), TurretToRotation, NetRurretRotationArrive,
                GlobalData::NetTurretRotate_Threshold, GlobalData::NetTurretRotate_Sensitivity);
    EaseTowards(Gunbase.get(), GunToRotation, NetGunRotationArrive, GlobalData::NetGunRotate_Threshold,
                GlobalData::NetGunRotate_Sensitivity);
}

void TurretBase::RotateTurret() {
    if (!CanControl || !Tank) return;
    Engine::Camera* camera = Engine::Camera::main();
    // Without a main camera nobody aims, computer-driven vehicles included, although only the
    // owner's yaw reads the camera.
    if (!camera) return;

    std::int32_t objId = 0;
    Engine::Vector3 aim;
    Tank->GetLOSAimPosition(objId, aim);

    const bool owner = Tank->ControlType == TankControlType::MODE_OWNER;
    if (Turret) {
        // An owner with OpMode 1 takes the other branch, where only MODE_AI gets a target, so its
        // turret swings back to straight ahead.
        if (owner && GlobalData::OpMode != 1)
            RotateTurretYawCamera(camera->transform()->eulerAngles().y);
        else
            RotateTurretYawAhead(objId, aim);
    }
    // Runs after the yaw, because RotateGun reads the gun's world angles, which the yaw may just
    // have changed.
    if (Gunbase && AimType == TurretAimType::LOS) RotateGun(aim);
    if (owner) {
        // Tested after both nodes have moved, so the answer belongs to the gun's line of this
        // frame.
        CheckAttackTargetAimed();
        FindTargetDefault();
    }
}

void TurretBase::RotateTurretYawCamera(float cameraYaw) {
    const float maxDelta = TurretRotateSpeed * Engine::Time::deltaTime();
    // Read before the remembered heading is restored: the target keeps the node's present tilt and
    // changes only its yaw. At 60 degrees per second and a frame of 0.02 s the turret may turn 1.2
    // degrees.
    const Engine::Vector3 e = Turret->eulerAngles();
    const Engine::Quaternion target = Engine::Quaternion::Euler(e.x, cameraYaw, e.z);
    // Start from the remembered world heading, so the turret keeps it while the hull turns under it.
    Turret->SetRotation(LastTurretRotation);
    Turret->SetRotation(Engine::Quaternion::RotateTowards(Turret->rotation(), target, maxDelta));
    // The world-space turn can leave pitch and roll relative to the hull. Dropping them keeps the
    // turret turning about the hull's up axis alone.
    Turret->SetLocalEulerAngles(Engine::Vector3(0.0f, Turret->localEulerAngles().y, 0.0f));
    // Taken after the flattening, so the next step starts from what is really shown.
    LastTurretRotation = Turret->rotation();
}

void TurretBase::RotateTurretYawAhead(std::int32_t objId, const Engine::Vector3& aim) {
    // Identity means straight ahead on the hull; it stays the goal unless a computer-driven
    // vehicle has a target with a positive id.
    Engine::Quaternion target = Engine::Quaternion::identity;
    if (Tank->ControlType == TankControlType::MODE_AI && objId > 0) {
        // The direction is measured from a point one unit ahead of the node. A target 10 units
        // straight ahead gives a local (0, 0, 9) and so a yaw of 0.
        const Engine::Vector3 dir = aim - Turret->position() - Turret->forward();
        const Engine::Vector3 local = Turret->InverseTransformDirection(dir);
        const float yaw = Engine::Quaternion::LookRotation(local).eulerAngles().y;
        // The yaw is relative to where the turret points now, so it is added to the local
        // rotation: at 30 degrees, with a target 20 further round, the goal is 50.
        target = Turret->localRotation() * Engine::Quaternion::Euler(0.0f, yaw, 0.0f);
    }
    Turret->SetLocalRotation(Engine::Quaternion::RotateTowards(
        Turret->localRotation(), target, TurretRotateSpeed * Engine::Time::deltaTime()));
}

void TurretBase::RotateGun(const Engine::Vector3& aim) {
    // Only the pitch of the line to the aim point is used; the sideways part is left to the yaw
    // node.
    const float pitch = Engine::Quaternion::LookRotation(aim - Gunbase->position()).eulerAngles().x;
    const Engine::Vector3 e = Gunbase->eulerAngles();
    const Engine::Quaternion target = Engine::Quaternion::Euler(pitch, e.y, e.z);
    // Starting from the remembered world rotation keeps the gun's tilt steady while the hull
    // pitches under it, just as the yaw does.
    Gunbase->SetRotation(LastGunRotation);
    Gunbase->SetRotation(Engine::Quaternion::RotateTowards(Gunbase->rotation(), target,
                                                           GunUpAndDownSpeed * Engine::Time::deltaTime()));
    Gunbase->SetLocalEulerAngles(Engine::Vector3(Gunbase->localEulerAngles().x, 0.0f, 0.0f));
    // Positive angles tilt down, so Up is passed as the minimum. With Up -15 and Down 5 the gun
    // may rise 15 degrees and dip 5.
    Gunbase->SetLocalRotation(
        GameUtil::ClampRotationAroundXAxis(Gunbase->localRotation(), GunThresholdUp, GunThresholdDown));
    // Stored after the clamp, so the next step does not start from an angle the limits have just
    // refused.
    LastGunRotation = Gunbase->rotation();
}

// ---- Aimed vehicles

std::int32_t TurretBase::GetAimedUnitsCount() const {
    return static_cast<std::int32_t>(AimedUnits.size());
}

Engine::Transform* TurretBase::GetAimedUnit(std::int32_t index) const {
    if (index < 0 || index >= GetAimedUnitsCount()) return nullptr;
    TankUnit* unit = AimedUnits[static_cast<std::size_t>(index)].get();
    if (!unit || !unit->Turret) return nullptr;
    return unit->Turret->transform();
}

// ---- Materials

void TurretBase::SetUpMaterial(std::shared_ptr<Engine::Material> bodyMaterial,
                               std::shared_ptr<Engine::Material> destroyMaterial) {
    // Only stores the pair; the renderer changes when ChangeNormalMaterial or
    // ChangeDestroyMaterial is called.
    BodyMaterial = std::move(bodyMaterial);
    DestroyMaterial = std::move(destroyMaterial);
}

void TurretBase::ChangeDestroyMaterial() {
    // Equipment has no destroyed material: it keeps what it shows rather than losing its material.
    if (TurretRender && DestroyMaterial) TurretRender->SetMaterial(DestroyMaterial);
}

void TurretBase::ChangeNormalMaterial() {
    if (TurretRender && BodyMaterial) TurretRender->SetMaterial(BodyMaterial);
}

void TurretBase::ChangePattern(Engine::Object* pattern, const std::vector<float>& MaterialConfs) {
    // Checked before the material, so a short list throws even on a turret without a body
    // material. Entries after the third are ignored.
    if (MaterialConfs.size() < 3)
        throw std::invalid_argument(
            fmt::format("TurretBase.ChangePattern: MaterialConfs has {} entries, 3 needed (on '{}')",
                        MaterialConfs.size(), name()));
    if (!BodyMaterial) return;
    BodyMaterial->SetTexture("_CamoTex", pattern);
    BodyMaterial->SetFloat("_CamoIntensity", MaterialConfs[0]);
    BodyMaterial->SetFloat("_Metallic", MaterialConfs[1]);
    BodyMaterial->SetFloat("_Smoothness", MaterialConfs[2]);
}

// ---- Sounds

Engine::AudioSource* TurretBase::GetAudioSource(std::string_view name) const {
    return NamedSounds::Get(AudioSources, name);
}

void TurretBase::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                           bool stopOther) {
    NamedSounds::Play(AudioSources, name, volume, pitch, loop, interrupt, stopOther);
}

void TurretBase::StopSound(std::string_view name) {
    NamedSounds::Stop(AudioSources, name);
}

void TurretBase::StopAllSounds() {
    NamedSounds::StopAll(AudioSources);
}

// ---- Engine hooks

void TurretBase::FixedUpdate() {
    if (!CanControl || !Tank || Tank->ControlType != TankControlType::MODE_OWNER) return;
    // Any AimType other than LOS searches the non-line-of-sight way.
    if (AimType == TurretAimType::LOS)
        FindTargetLOS();
    else
        FindTargetNLOS();
}

void TurretBase::LateUpdate() {
    if (!Tank) return;
    // Remote turrets follow received angles only; all other types go through RotateTurret, where
    // CanControl decides whether they move.
    if (Tank->ControlType == TankControlType::MODE_NET)
        RotateTurretNet();
    else
        RotateTurret();
}

void TurretBase::OnDestroy() {
    // Destroys the scanner's whole object, not just the component, so that it does not outlive the
    // turret it serves.
    if (LOSAimScanner) Engine::Object::Destroy(LOSAimScanner->gameObject());
}

} // namespace Game
