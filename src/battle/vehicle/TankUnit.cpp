/*
 * Ties a vehicle's chassis, base turret and optional equipment turret together: Init finds the
 * first two among the descendants, configures them and builds their materials, and later calls for
 * control, camo, movement and firing are passed on to whichever parts are present. Most calls skip
 * an absent part, while SetUpMaterial and GetSyncParams throw. FixedUpdate drives two coroutines
 * that read GlobalData::AllRoomObj and keep ToRoomObjDistance and UnitsInSight current, a pass at
 * a time. Camo patterns arrive through a load callback, which applies them only if the vehicle
 * still exists and still wants that pattern.
 */
#include "battle/vehicle/TankUnit.h"

#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Debug.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "resources/ResourceManager.h"
#include "script/Callbacks.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "shell/TankStateType.h"
#include "util/GameUtil.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Game {

namespace {

constexpr const char* TANK_SHADER = "Shader Graphs/Tank";
// Entries 0..2 are the hull's and turrets', 3..5 the tracks'.
constexpr std::size_t MATERIAL_CONF_COUNT = 6;
// Marks distance entries not measured again in a pass.
constexpr float STALE_DISTANCE = -1.0f;

// Euler angles read back may round up to 360 itself; the wire wants [0, 360).
float Wrap360(float degrees) {
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 on the next line. A tiny
    // negative such as -0.000001 rounds to exactly 360 when 360 is added, which the last line
    // turns into 0.
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

// Throws std::invalid_argument for anything but an array of at least six numbers. Entries past the
// sixth are kept and passed on with the rest.
std::vector<float> ParseMaterialConf(const std::string& text) {
    const auto bad = [&](std::string_view why) {
        return std::invalid_argument(
            fmt::format("TankUnit.ChangeCamo: MaterialConf {}, got '{}'", why, text));
    };
    // The false argument turns parse exceptions off: malformed text comes back as a discarded
    // value, so it ends in the same invalid_argument as well-formed JSON that is not an array.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) throw bad("must be a JSON array of numbers");
    std::vector<float> confs;
    confs.reserve(json.size());
    for (const auto& v : json) {
        if (!v.is_number()) throw bad("must be a JSON array of numbers");
        confs.push_back(v.get<float>());
    }
    if (confs.size() < MATERIAL_CONF_COUNT) throw bad("must hold at least six numbers");
    return confs;
}

// The renderer's own material with the vehicle shader; a missing shader is logged and the material keeps
// the one it has, so a vehicle still comes up (only its looks suffer).
std::shared_ptr<Engine::Material> OwnTankMaterial(Engine::Renderer* renderer, std::string_view what,
                                                  const Engine::Object& vehicle) {
    if (!renderer)
        throw std::runtime_error(fmt::format("TankUnit.SetUpMaterial: '{}' has no {}", vehicle.name(), what));
    std::shared_ptr<Engine::Material> material = renderer->material();
    if (!material)
        throw std::runtime_error(
            fmt::format("TankUnit.SetUpMaterial: the {} of '{}' has no material", what, vehicle.name()));
    if (std::shared_ptr<Engine::Shader> shader = Engine::Shader::Find(TANK_SHADER))
        material->SetShader(std::move(shader));
    else
        Engine::Debug::LogErrorFormat("TankUnit: shader '{}' is not loaded; '{}' keeps '{}'", TANK_SHADER,
                                      vehicle.name(), material->shader()->name());
    return material;
}

// Null means either no turret or a turret without a yaw node, so callers need one test. It uses
// the base turret even while equipment is mounted.
Engine::Transform* YawNode(const TankUnit& unit) {
    TurretBase* turret = unit.Turret.get();
    return turret ? turret->Turret.get() : nullptr;
}

} // namespace

TankUnit::TankUnit() = default;

// The order matters: both parts must be found before the layer, control type and tuning are handed
// out, and the materials must exist before the camo is requested. A missing part throws before the
// ids are stored.
void TankUnit::Init(std::int32_t controlType, const std::string& LayerName, std::int16_t objId,
                    std::int64_t guid, std::int32_t group, const std::string& PatternNo,
                    const std::string& MaterialConf, float Mass, float AngularDrag, float TrackThick,
                    float AimedPositionYOffset, float ForwardEngineTorque, float BackEngineTorque,
                    float BrakeTorque, float SteerTorque, float MinEngineRPM, float MaxEngineRPM,
                    float SumHullRotation, float SumMoveSpeed, float AntiFlipOverForce,
                    std::int32_t LockCount, float GunThresholdDown, float GunThresholdUp,
                    float GunThresholdSide, const std::string& AimType, float GunUpAndDownSpeed,
                    float TurretRotateSpeed, float ViewRange, float GunRayLen, std::int32_t TankAimLayerMask,
                    std::int32_t SightBlockLayerMask, std::int32_t TankBarrierTestLayerMask) {
    Turret = GetComponentInChildren<TurretBase>();
    Chassis = GetComponentInChildren<ChassisBase>();
    if (!Chassis)
        throw std::runtime_error(
            fmt::format("TankUnit.Init: '{}' has no ChassisBase on itself or its descendants", name()));
    if (!Turret)
        throw std::runtime_error(
            fmt::format("TankUnit.Init: '{}' has no TurretBase on itself or its descendants", name()));
    ObjId = objId;
    Guid = guid;
    Group = group;
    // The parameter is a fraction of the chassis height and the field a distance: height 2.0 with
    // 0.5 stores 1.0. The parameter hides the field of the same name, hence this->.
    this->AimedPositionYOffset = Chassis->Height * AimedPositionYOffset;
    this->LayerName = LayerName;
    SetLayerOnAll(LayerName);
    this->PatternNo = PatternNo;
    SetControlType(controlType);
    SetUpAudioSource();
    Chassis->Init(this, Mass, AngularDrag, TrackThick, ForwardEngineTorque, BackEngineTorque, BrakeTorque,
                  SteerTorque, MinEngineRPM, MaxEngineRPM, SumHullRotation, SumMoveSpeed, AntiFlipOverForce);
    Turret->Init(this, LockCount, GunThresholdDown, GunThresholdUp, GunThresholdSide, AimType,
                 GunUpAndDownSpeed, TurretRotateSpeed, ViewRange, GunRayLen, TankAimLayerMask,
                 SightBlockLayerMask);
    this->TankBarrierTestLayerMask = TankBarrierTestLayerMask;
    // Must precede ChangeCamo, whose load may answer at once with a pattern for the parts'
    // materials. ChangeCamo throws on a bad MaterialConf, which ends Init at that point.
    SetUpMaterial();
    ChangeCamo(PatternNo, MaterialConf);
    // Done last, so an Init that threw earlier leaves Main as it was. Main is what
    // UnitToSelfDistanceComparer measures from.
    if (Guid == GlobalData::Guid) Main = this;
}

bool TankUnit::HasAimedTarget() {
    return false;
}

// Both outputs are written even though there is no target, so a caller does not go on with old
// values.
void TankUnit::GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) {
    objId = 0;
    aimPoint = Engine::Vector3();
}

void TankUnit::SetUpAudioSource() {
    std::vector<Engine::AudioSource*> sources;
    GetComponents<Engine::AudioSource>(sources);
    // Sounds are looked up by clip name later, so two sources with the same clip would be
    // ambiguous. The lambda builds the message for such a clash, naming both source indexes and
    // the clip.
    NamedSounds::SetUp(AudioSources, sources, [this](const NamedSounds::Clash& clash) {
        return fmt::format("TankUnit.Init: sound sources {} and {} of '{}' both play clip '{}'; clip names "
                           "must be unique",
                           clash.firstIndex, clash.secondIndex, name(), clash.clip);
    });
}

// The value is stored even when no part is present yet. Init calls this after finding the parts,
// which is how they receive it.
void TankUnit::SetControlType(std::int32_t controlType) {
    ControlType = controlType;
    if (Chassis) Chassis->ControlType = controlType;
    if (Turret) Turret->SetControlType(controlType);
    if (Equip) Equip->SetControlType(controlType);
}

void TankUnit::SetCanControl(bool canControl) {
    CanControl = canControl;
    if (Chassis) Chassis->SetCanControl(canControl);
    if (Turret) Turret->CanControl = canControl;
    if (Equip) Equip->CanControl = canControl;
}

void TankUnit::SetInput(float gas, float steer) {
    if (Chassis) Chassis->SetInput(gas, steer);
}

void TankUnit::SetMoveSpeed(float moveSpeed) {
    if (Chassis) Chassis->SetMoveSpeed(moveSpeed);
}

// Setting the current state again does nothing, so the animators are touched only on a change.
// Every state except DESTROY switches them on, and DESTROY also keeps StartBackgroundLoops from
// beginning new passes.
void TankUnit::SetUnitState(std::int32_t state) {
    if (state == State) return;
    State = state;
    SetAnimator(state != TankStateType::DESTROY);
}

void TankUnit::SetAnimator(bool enable) {
    if (Turret && Turret->TurretAnimator) Turret->TurretAnimator->SetEnabled(enable);
    if (Equip && Equip->TurretAnimator) Equip->TurretAnimator->SetEnabled(enable);
}

// A non-null turret is fully prepared before Equip points to it; null unmounts the current one. If
// the new turret has no renderer or material this throws and Equip keeps its previous value,
// though the new turret has already taken its rotation and layer.
void TankUnit::SetEquip(TurretBase* equip) {
    if (equip) {
        equip->CopyRotationFromAnother(Turret.get());
        // SetCanControl reaches equipment only through Equip, so a turret mounted after that call
        // has to take the current value here.
        equip->CanControl = CanControl;
        GameUtil::SetLayerOnAll(equip->gameObject(), LayerName);
        std::shared_ptr<Engine::Material> material =
            OwnTankMaterial(equip->TurretRender.get(), "equipment renderer", *this);
        material->SetTexture("_BumpTex", nullptr);
        equip->SetUpMaterial(material, nullptr);
        // The equipment takes the pattern already on the body material, so no new load is needed.
        // With no body material, or a texture that is not a Texture2D, the pattern passed on is
        // null.
        Engine::Object* camo = BodyMaterial ? BodyMaterial->GetTexture("_CamoTex") : nullptr;
        equip->ChangePattern(dynamic_cast<Engine::Texture2D*>(camo), MaterialConfs);
        equip->ChangeNormalMaterial();
    } else if (Equip && Turret) {
        // Unmounting hands the aim back to the base turret. This has to run before Equip is
        // overwritten below, while it still refers to the outgoing turret.
        Turret->CopyRotationFromAnother(Equip.get());
    }
    Equip = equip;
}

// Equipment takes precedence while mounted; once it is gone its handle reads as absent and the
// base turret is returned. The result is null when there is neither.
TurretBase* TankUnit::GetCurTurret() const {
    if (TurretBase* equip = Equip.get()) return equip;
    return Turret.get();
}

void TankUnit::SetNavMeshObstacle(Engine::NavMeshObstacle* obstacle) {
    NavMeshObstacle = obstacle;
}

void TankUnit::SetUpMaterial() {
    if (!Chassis || !Turret)
        throw std::runtime_error(
            fmt::format("TankUnit.SetUpMaterial: '{}' has not been initialised", name()));
    BodyMaterial = OwnTankMaterial(Chassis->BodyRender.get(), "chassis BodyRender", *this);
    std::shared_ptr<Engine::Shader> unlit = Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT);
    DestroyMaterial = std::make_shared<Engine::Material>(std::move(unlit));
    // BodyMaterial still holds the chassis material here, so the destroyed look takes its base map
    // from the chassis. The same DestroyMaterial is then shared by chassis and turret.
    DestroyMaterial->SetTexture("_BaseMap", BodyMaterial->GetTexture("_MainTex"));
    Chassis->SetUpMaterial(BodyMaterial, DestroyMaterial);
    // Reassigned on purpose of order: from here on BodyMaterial is the turret's material, and that
    // is the one SetEquip reads the camo texture from, while the chassis was already given its
    // own.
    BodyMaterial = OwnTankMaterial(Turret->TurretRender.get(), "turret TurretRender", *this);
    Turret->SetUpMaterial(BodyMaterial, DestroyMaterial);
}

void TankUnit::ChangeDestroyMaterial() {
    if (Chassis) Chassis->ChangeDestroyMaterial();
    if (Turret) Turret->ChangeDestroyMaterial();
    if (Equip) Equip->ChangeDestroyMaterial();
}

void TankUnit::ChangeNormalMaterial() {
    if (Chassis) Chassis->ChangeNormalMaterial();
    if (Turret) Turret->ChangeNormalMaterial();
    if (Equip) Equip->ChangeNormalMaterial();
}

void TankUnit::ChangeCamo(const std::string& PatternNo, const std::string& MaterialConf) {
    // Parsed before any field is changed, so a bad text throws and leaves the previous pattern
    // number and values in place.
    std::vector<float> confs = ParseMaterialConf(MaterialConf);
    this->PatternNo = PatternNo;
    MaterialConfs = std::move(confs);
    ResourceManager* resources = Managers::ResourceManager.get();
    if (!resources) {
        // The new PatternNo and MaterialConfs stay stored without a texture being applied;
        // SetEquip still uses the stored values for equipment mounted later.
        Engine::Debug::LogWarningFormat(
            "TankUnit.ChangeCamo: no resource manager to load pattern '{}' for '{}'", PatternNo, name());
        return;
    }
    // The vehicle may be gone when the archive arrives; the handle then reads as absent. A pattern asked
    // for since wins even when its archive was already loaded and answered first.
    resources->LoadAsset(
        "patterns/" + PatternNo,
        [self = Engine::Ref<TankUnit>(this),
         pattern = PatternNo](const std::vector<Engine::Ref<Engine::Object>>& loaded) {
            TankUnit* unit = self.get();
            // With pattern A requested and then B, a late answer for A finds PatternNo equal to B
            // and is dropped. PatternNo is set before the request, so an immediate answer passes
            // this test.
            if (!unit || unit->PatternNo != pattern) return;
            Engine::Object* first = loaded.empty() ? nullptr : loaded.front().get();
            // An empty result or an asset of another type passes null. ApplyPattern reads
            // MaterialConfs at this moment, so the values are those of the latest ChangeCamo call,
            // not a copy taken at the request.
            unit->ApplyPattern(dynamic_cast<Engine::Texture2D*>(first));
        },
        std::vector<std::string>{PatternNo});
}

void TankUnit::ApplyPattern(Engine::Texture2D* pattern) {
    if (Chassis) Chassis->ChangePattern(pattern, MaterialConfs);
    if (Turret) Turret->ChangePattern(pattern, MaterialConfs);
    if (Equip) Equip->ChangePattern(pattern, MaterialConfs);
}

void TankUnit::SetStandPoint(float pointX, float pointY, float pointZ, float angleX, float angleY,
                             float angleZ, float turretAngleY, float gunAngleX, float /*velocity*/) {
    // Sets the pose at once, unlike ChangeMoveTo, which leaves the handling of the target to the
    // parts.
    transform()->SetPositionAndRotation(Engine::Vector3(pointX, pointY, pointZ),
                                        Engine::Quaternion::Euler(angleX, angleY, angleZ));
    // The body takes its object's new pose now: the next step, and anything reading the body before it
    // (the drive reads its rotation), would otherwise still see the old one and pull the vehicle back.
    if (ChassisBase* chassis = Chassis.get())
        if (Engine::Rigidbody* body = chassis->Rigidbody.get()) {
            // Each setter puts the object back to the body's other half of the pose: both are read first.
            const Engine::Vector3 position = body->transform()->position();
            const Engine::Quaternion rotation = body->transform()->rotation();
            body->SetPosition(position);
            body->SetRotation(rotation);
        }
    // Both turrets are posed, not just the current one, so the base turret and the equipment agree
    // when one replaces the other.
    for (TurretBase* turret : {Turret.get(), Equip.get()}) {
        if (!turret) continue;
        Engine::Transform* yaw = turret->Turret.get();
        Engine::Transform* gun = turret->Gunbase.get();
        if (yaw) {
            yaw->SetLocalRotation(Engine::Quaternion::Euler(0.0f, turretAngleY, 0.0f));
            // The angle was set relative to the parent, but the record holds the world rotation,
            // so it must be read after the local rotation is applied. The gun below follows the
            // same order, after the yaw.
            turret->LastTurretRotation = yaw->rotation();
        }
        if (gun) {
            gun->SetLocalRotation(Engine::Quaternion::Euler(gunAngleX, 0.0f, 0.0f));
            turret->LastGunRotation = gun->rotation();
        }
    }
}

void TankUnit::ChangeMoveTo(float pointX, float pointY, float pointZ, float angleX, float angleY,
                            float angleZ, float velocity, float wheelRPML, float wheelRPMR,
                            float turretAngleY, float gunAngleX) {
    if (Chassis)
        Chassis->ChangeMoveTo(pointX, pointY, pointZ, angleX, angleY, angleZ, velocity, wheelRPML, wheelRPMR);
    // The base turret and the equipment receive the same angles, whichever of them is current.
    if (Turret) Turret->ChangeMoveTo(turretAngleY, gunAngleX);
    if (Equip) Equip->ChangeMoveTo(turretAngleY, gunAngleX);
}

void TankUnit::GetSyncParams(float& speed, float& wheelRPML, float& wheelRPMR, float& hullPositionX,
                             float& hullPositionY, float& hullPositionZ, float& hullRotationX,
                             float& hullRotationY, float& hullRotationZ, float& turretLocalAngleY,
                             float& gunLocalAngleX, bool& isLGrounded, bool& isRGrounded, bool& isFGrounded,
                             bool& isBGrounded) {
    ChassisBase* chassis = Chassis.get();
    TurretBase* turret = GetCurTurret();
    // Checked before the first output is written, so a throw leaves the caller's variables
    // untouched.
    if (!chassis || !chassis->Hull || !turret || !turret->Turret || !turret->Gunbase)
        throw std::runtime_error(fmt::format(
            "TankUnit.GetSyncParams: '{}' has no chassis hull or turret nodes (Init has not run)", name()));
    speed = chassis->Speed;
    wheelRPML = chassis->WheelRPML;
    wheelRPMR = chassis->WheelRPMR;
    const Engine::Vector3 hullPosition = chassis->Hull->position();
    hullPositionX = hullPosition.x;
    hullPositionY = hullPosition.y;
    hullPositionZ = hullPosition.z;
    // Hull angles are in world space, while the turret yaw and gun pitch below are relative to
    // their parents. All five go through Wrap360, so a pitch of -5 is reported as 355.
    const Engine::Vector3 hullRotation = chassis->Hull->eulerAngles();
    hullRotationX = Wrap360(hullRotation.x);
    hullRotationY = Wrap360(hullRotation.y);
    hullRotationZ = Wrap360(hullRotation.z);
    turretLocalAngleY = Wrap360(turret->Turret->localEulerAngles().y);
    gunLocalAngleX = Wrap360(turret->Gunbase->localEulerAngles().x);
    isLGrounded = chassis->IsLGrounded;
    isRGrounded = chassis->IsRGrounded;
    isFGrounded = chassis->IsFGrounded;
    isBGrounded = chassis->IsBGrounded;
}

Engine::Vector3 TankUnit::GetAimedPoint() const {
    // The offset is added along the world's vertical axis and does not tilt with the vehicle: at
    // height 3 with an offset of 1, the point lies at height 4 even on a slope.
    return transform()->position() + Engine::Vector3(0.0f, AimedPositionYOffset, 0.0f);
}

// Answers from the last distance pass without measuring anything, so the value can lag behind the
// objects. An id without an entry gives -1, which cannot be a real distance.
float TankUnit::GetToRoomObjDistance(std::int16_t roomObjId) const {
    const auto it = ToRoomObjDistance.find(roomObjId);
    return it == ToRoomObjDistance.end() ? -1.0f : it->second;
}

// Recoil acts on the chassis, while the muzzle index goes to the turret in use, so it must suit
// the equipment when that is mounted.
void TankUnit::Fire(float recoil, std::int32_t muzzleIndex) {
    if (Chassis) Chassis->Fire(recoil);
    if (TurretBase* turret = GetCurTurret()) turret->Fire(muzzleIndex);
}

void TankUnit::StopFireAnimation() {
    if (TurretBase* turret = GetCurTurret()) turret->StopFireAnimation();
}

Engine::AudioSource* TankUnit::GetAudioSource(std::string_view name) const {
    return NamedSounds::Get(AudioSources, name);
}

void TankUnit::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                         bool stopOther) {
    NamedSounds::Play(AudioSources, name, volume, pitch, loop, interrupt, stopOther);
}

void TankUnit::StopSound(std::string_view name) {
    NamedSounds::Stop(AudioSources, name);
}

void TankUnit::StopAllSounds() {
    NamedSounds::StopAll(AudioSources);
}

void TankUnit::FixedUpdate() {
    StartBackgroundLoops();
}

// Lives in the loop's coroutine frame: however the coroutine ends (stopped with its object, or failed),
// the loop reads as neither running nor waiting, so the next fixed step starts a new one.
struct TankUnit::LoopGuard {
    // A handle rather than a raw pointer, because the coroutine frame can be destroyed after the
    // vehicle; the destructor then finds nothing and writes nothing.
    Engine::Ref<TankUnit> self;
    // Pointers to members let one guard type serve both loops, each with its own flag and
    // BackgroundLoop.
    bool TankUnit::*flag;
    BackgroundLoop TankUnit::*loop;
    // Clearing parked matters most: the handle refers to the frame being destroyed, and
    // RunNextPass would otherwise resume it.
    ~LoopGuard() {
        if (TankUnit* t = self.get()) {
            t->*flag = false;
            (t->*loop).alive = false;
            (t->*loop).parked = {};
        }
    }
};

// Suspends a loop between passes without a scheduler wait: RunNextPass resumes it from the fixed step.
struct TankUnit::AwaitNextPass {
    BackgroundLoop& loop;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Engine::Coroutine::Handle handle) noexcept { loop.parked = handle; }
    void await_resume() const noexcept {}
};

void TankUnit::StartBackgroundLoops() {
    // A pass already waiting in the scheduler when the vehicle is destroyed is not stopped here;
    // it can finish and then stays parked until the state changes.
    if (State == TankStateType::DESTROY) return;
    // The flag is true while a pass is under way, including its scheduler waits, so a loop is
    // touched here only between passes.
    if (!InRoomObjDistanceLoop) RunNextPass(_distanceLoop, &TankUnit::UpdateRoomObjDistance);
    if (!InTestTankBarrierLoop) RunNextPass(_sightLoop, &TankUnit::UpdateUnitsInView);
}

void TankUnit::RunNextPass(BackgroundLoop& loop, Engine::Coroutine (TankUnit::*start)()) {
    // The handle is cleared before resuming, not after. A sight pass that needs no waits can run
    // to its end and park again inside this very resume, and clearing afterwards would lose that
    // new handle.
    if (Engine::Coroutine::Handle parked = std::exchange(loop.parked, {})) {
        // A pass calls nothing that could stop its own coroutine while it runs outside the scheduler.
        parked.resume();
        // Both loops run without end, so a finished coroutine here means an exception escaped it.
        // LoopGuard has reset the loop by then, and the next fixed step can start afresh.
        if (parked.done()) {
            // It failed: let the scheduler free it, and report the error as this step's.
            const std::exception_ptr error = parked.promise().error;
            // The error is copied out first because it lives in the coroutine's promise, which
            // goes away with the frame.
            Engine::StopCoroutine(*this, loop.task);
            if (error) std::rethrow_exception(error);
        }
    } else if (!loop.alive) {
        loop.task = Engine::StartCoroutine(*this, (this->*start)());
    }
}

void TankUnit::RebuildRoomObjDistance() {
    // Entries are re-measured in place; those of objects gone from the room keep their node for the next.
    _distanceNodes.Reserve(ToRoomObjDistance, GlobalData::AllRoomObj.size());
    // Marks every entry, and those still marked at the end are erased. With {3: 12, 5: 8} and
    // object 5 gone, both become -1, 3 is measured again as 14, and only 5 is removed. Real
    // distances are never negative, so the mark cannot be mistaken for one.
    for (auto& [objId, distance] : ToRoomObjDistance)
        distance = STALE_DISTANCE;
    ChassisBase* chassis = Chassis.get();
    // Without a hull nothing is measured, so the whole table is emptied and GetToRoomObjDistance
    // returns -1 for every id.
    if (Engine::Transform* hull = chassis ? chassis->Hull.get() : nullptr) {
        const Engine::Vector3 p = hull->position();
        for (const auto& [objId, ref] : GlobalData::AllRoomObj)
            if (RoomObject* obj = ref.get())
                _distanceNodes.Get(ToRoomObjDistance, obj->ObjId) =
                    Engine::Vector3::Distance(p, obj->transform()->position());
    }
    _distanceNodes.EraseIf(ToRoomObjDistance, [](const auto& entry) { return entry.second == STALE_DISTANCE; });
}

Engine::Coroutine TankUnit::UpdateRoomObjDistance() {
    // Declared first so that its destructor covers every way out of the coroutine, including an
    // exception from the rebuild.
    const LoopGuard guard{this, &TankUnit::InRoomObjDistanceLoop, &TankUnit::_distanceLoop};
    _distanceLoop.alive = true;
    for (;;) {
        InRoomObjDistanceLoop = true;
        RebuildRoomObjDistance();
        // The three waits space the rebuilds out over several fixed steps, since each one measures
        // the whole room.
        co_await WaitForFixedUpdate;
        co_await WaitForFixedUpdate;
        co_await WaitForFixedUpdate;
        // Must be cleared before parking: StartBackgroundLoops skips the loop while the flag is
        // set, so it would stay parked for good.
        InRoomObjDistanceLoop = false;
        co_await AwaitNextPass{_distanceLoop};
    }
}

// Keeps UnitsInSight current: living vehicles of the same group are listed without a test, enemies
// need range and a clear line. Each enemy in range costs one linecast and one wait, so five of
// them spread a pass over five waits, while a pass with none completes without suspending.
Engine::Coroutine TankUnit::UpdateUnitsInView() {
    const LoopGuard guard{this, &TankUnit::InTestTankBarrierLoop, &TankUnit::_sightLoop};
    _sightLoop.alive = true;
    for (;;) {
        InTestTankBarrierLoop = true;
        // The table may change while the pass waits, so the pass walks the ids it started with.
        _sightIds.clear();
        _sightNodes.Reserve(UnitsInSight, GlobalData::AllRoomObj.size());
        for (const auto& [objId, ref] : GlobalData::AllRoomObj)
            _sightIds.push_back(objId);
        for (std::size_t i = 0; i < _sightIds.size(); ++i) {
            // Looked up again because the object may have left the table during an earlier wait.
            // Anything that is not a vehicle drops out at the cast below.
            const auto found = GlobalData::AllRoomObj.find(_sightIds[i]);
            if (found == GlobalData::AllRoomObj.end()) continue;
            auto* other = dynamic_cast<TankUnit*>(found->second.get());
            if (!other || other->Guid == Guid) continue;
            // Copied now because other may no longer exist after the wait below, where the id is
            // still needed to add or erase the entry.
            const std::int16_t otherId = other->ObjId;
            if (other->State == TankStateType::DESTROY) {
                _sightNodes.Erase(UnitsInSight, otherId);
                continue;
            }
            if (other->Group == Group) {
                _sightNodes.Get(UnitsInSight, otherId) = other;
                continue;
            }
            Engine::Transform* mine = YawNode(*this);
            Engine::Transform* theirs = YawNode(*other);
            TurretBase* current = GetCurTurret();
            // With a node or turret missing there is nothing to test, so the entry keeps its
            // result from the previous pass.
            if (!mine || !theirs || !current) continue;
            const Engine::Vector3 from = mine->position();
            const Engine::Vector3 to = theirs->position();
            // Squared lengths avoid a square root: with a range of 50, ViewRangeSqr being 2500, an
            // offset of 30 by 40 gives 2500 and still counts as in range.
            const float s = (to - from).sqrMagnitude();
            if (s > current->ViewRangeSqr) {
                _sightNodes.Erase(UnitsInSight, otherId);
                continue;
            }
            // Triggers are ignored, so volumes such as the LOSAimScanner sheets do not block the
            // view.
            const bool blocked = Engine::Physics::Linecast(from, to, TankBarrierTestLayerMask,
                                                           Engine::QueryTriggerInteraction::Ignore);
            const Engine::Ref<TankUnit> seen(other);
            co_await WaitForFixedUpdate;
            // The current turret may have changed (or the other vehicle gone) during the wait.
            current = GetCurTurret();
            // The linecast result and the distance date from before the wait; only the turret's
            // range is read again, so a swap to a shorter-ranged turret takes effect here.
            if (!blocked && seen && current && s <= current->ViewRangeSqr)
                _sightNodes.Get(UnitsInSight, otherId) = seen;
            else
                _sightNodes.Erase(UnitsInSight, otherId);
        }
        InTestTankBarrierLoop = false;
        co_await AwaitNextPass{_sightLoop};
    }
}

void TankUnit::OnDestroy() {
    // A chassis that was destroyed first reads as absent and is skipped.
    if (ChassisBase* chassis = Chassis.get()) chassis->DestroyAsset();
}

void TankUnit::OnCollisionEnter(const Engine::Collision& collision) {
    // Held for the call: the script may replace its callback from inside it.
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnCollisionEnter(collision);
}

void TankUnit::OnCollisionStay(const Engine::Collision& collision) {
    // The local copy keeps the callback object alive until the call returns, as in
    // OnCollisionEnter; the trigger handlers below do the same.
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnCollisionStay(collision);
}

void TankUnit::OnCollisionExit(const Engine::Collision& collision) {
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnCollisionExit(collision);
}

void TankUnit::OnTriggerEnter(Engine::Collider* other) {
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnTriggerEnter(other);
}

void TankUnit::OnTriggerStay(Engine::Collider* other) {
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnTriggerStay(other);
}

void TankUnit::OnTriggerExit(Engine::Collider* other) {
    if (const std::shared_ptr<ICollisionCallback> cb = callback) cb->OnTriggerExit(other);
}

} // namespace Game
