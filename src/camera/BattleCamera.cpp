/*
 * Places the battle camera around a followed transform in orbit, snipe or watch mode and reports
 * the aimed vehicle to a callback. Init stores the settings, SetFollow supplies the target and
 * SetMode picks the pose and lens. From then on the two update loops share the work: OnFixedUpdate
 * casts backwards for obstacles and writes CameraDistance, while Update eases CameraLocalPos.z
 * towards it and moves the transform. CameraDistance is negative, because the camera sits behind
 * the target on its own z axis. Until something is followed, the camera is not moved.
 */
#include "camera/BattleCamera.h"

#include "engine/input/InputDevice.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"
#include "script/Callbacks.h"
#include "shell/BattleCameraMode.h"
#include "shell/GlobalData.h"
#include "util/GameUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

namespace Game {

namespace {

// The engine refuses a field of view outside (0, 180); a mode that set none (targetFOV 0) keeps the lens.
bool UsableFOV(float fov) {
    // Both bounds are exclusive, and a NaN fails the comparisons, so it is refused too.
    return fov > 0.0f && fov < 180.0f;
}

void SetMainFOV(float fov) {
    if (!UsableFOV(fov)) return;
    if (Engine::Camera* camera = Engine::Camera::main()) camera->SetFieldOfView(fov);
}

// A decimal signed 64-bit integer (an optional sign, digits, nothing else), else 0.
std::int64_t ParseGuid(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    if (first != last && *first == '+') ++first;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Parsing must reach the end of the text: "42" gives 42, while "42a" stops early and gives 0,
    // as does a number too large for 64 bits.
    if (error != std::errc() || end != last || first == last) return 0;
    return value;
}

} // namespace

// The buffer gets its full size once, because the sphere cast fills existing elements through a
// span and cannot grow the vector.
BattleCamera::BattleCamera() : CameraHitInfos(HIT_BUFFER_SIZE) {}

void BattleCamera::Init(std::int32_t AimLayerMask, std::int32_t ColliderLayerMask,
                        std::int32_t AimBlockLayerMask, float OrbitFOV, float OrbitAngleX, float XOrbitSpeed,
                        float YOrbitSpeed, float XOrbitMin, float XOrbitMax, float SnipeHeight,
                        float SnipeFOV, float SnipeAngleX, float XSnipeSpeed, float YSnipeSpeed,
                        float WatchDistance, float WatchHeight, float WatchFOV, float WatchAngleY,
                        float GunRayLen, std::shared_ptr<AimCallback> callback) {
    // The parameters share their names with fields, so the assignments below need this-> to reach
    // the member.
    BattleCameraAimLayerMask = AimLayerMask;
    BattleCameraColliderLayerMask = ColliderLayerMask;
    this->AimBlockLayerMask = AimBlockLayerMask;
    this->OrbitFOV = OrbitFOV;
    this->OrbitAngleX = OrbitAngleX;
    this->XOrbitSpeed = XOrbitSpeed;
    this->YOrbitSpeed = YOrbitSpeed;
    this->XOrbitMin = XOrbitMin;
    this->XOrbitMax = XOrbitMax;
    this->SnipeHeight = SnipeHeight;
    this->SnipeFOV = SnipeFOV;
    this->SnipeAngleX = SnipeAngleX;
    this->XSnipeSpeed = XSnipeSpeed;
    this->YSnipeSpeed = YSnipeSpeed;
    this->WatchDistance = WatchDistance;
    this->WatchHeight = WatchHeight;
    this->WatchFOV = WatchFOV;
    this->WatchAngleY = WatchAngleY;
    this->GunRayLen = GunRayLen;
    Callback = std::move(callback);
    EnemyVehicleLayer = Engine::LayerMask::NameToLayer("EnemyVehicle");
    Engine::GameObject* tagged = Engine::GameObject::FindWithTag("UICamera");
    uiCamera = tagged ? tagged->GetComponent<Engine::Camera>() : nullptr;
    // Without a tagged UI camera, screenCenter keeps its earlier value; a 1920 by 1080 camera
    // gives (960, 540, 0).
    if (uiCamera != nullptr)
        screenCenter = Engine::Vector3(static_cast<float>(uiCamera->pixelWidth() / 2),
                                       static_cast<float>(uiCamera->pixelHeight() / 2), 0.0f);
}

void BattleCamera::CanControl(bool canControl) {
    this->canControl = canControl;
}

void BattleCamera::HidenLayer(std::string_view layerName) {
    GameUtil::HidenLayer(layerName);
}

void BattleCamera::ShowLayer(std::string_view layerName) {
    GameUtil::ShowLayer(layerName);
}

// A null target changes nothing, the current mode included. The orbit values are stored before
// SetMode because entering a mode already reads them to place the camera. The lens then jumps
// straight to targetFOV, whereas a bare SetMode leaves Update to ease it there.
void BattleCamera::SetFollow(Engine::Transform* follow, const std::string& followName, float OrbitDistance,
                             float OrbitHeight, std::int32_t mode) {
    if (!follow) return;
    this->follow = follow;
    this->followName = followName;
    this->OrbitDistance = OrbitDistance;
    this->OrbitHeight = OrbitHeight;
    SetMode(mode);
    SetMainFOV(targetFOV);
}

// Entering a mode sets its target lens and poses the camera at once. The player's own vehicle
// layer is hidden only for sniping, so both other modes must show it again. An unknown value is
// stored but changes neither pose nor layers.
void BattleCamera::SetMode(std::int32_t mode) {
    this->mode = mode;
    if (mode == BattleCameraMode::ORBIT) {
        EnterOrbit();
        GameUtil::ShowLayer("MyVehicle");
    } else if (mode == BattleCameraMode::SNIPE) {
        targetFOV = SnipeFOV;
        SnipeUpdate();
        GameUtil::HidenLayer("MyVehicle");
    } else if (mode == BattleCameraMode::WATCH) {
        EnterWatch();
        GameUtil::ShowLayer("MyVehicle");
    }
}

// The enemy's id is read from the name of the aimed transform. No transform, or a name that is not
// a plain number, reports 0.
void BattleCamera::SetAim(Engine::Transform* aim, const Engine::Vector3& /*aimPoint*/) {
    if (!Callback) return;
    const std::int64_t enemyGuid = aim ? ParseGuid(aim->name()) : 0;
    Callback->AimChanged(enemyGuid);
}

void BattleCamera::ClearAim() {
    SetAim(nullptr, Engine::Vector3::zero);
}

// Adds the stick's turn to the yaw the camera has now, so with the stick at rest the heading
// holds: yaw 90, stick 0.5 and speed 4 give 92.
float BattleCamera::StickYaw(float speed) {
    ActiveDevice = &Engine::InputDevice::ActiveDevice();
    const float yaw = transform()->localRotation().eulerAngles().y;
    return yaw + ActiveDevice->RightStick().X() * speed;
}

void BattleCamera::EnterOrbit() {
    targetFOV = OrbitFOV;
    // A mode set before anything is followed keeps its lens; the camera stays where it is.
    if (follow == nullptr) return;
    // The camera starts behind the target's heading. This rotation must be set before OrbitUpdate,
    // which takes its yaw from the camera's own rotation through StickYaw.
    const float yaw = follow->rotation().eulerAngles().y;
    const Engine::Quaternion r = Engine::Quaternion::Euler(OrbitAngleX, yaw, 0.0f);
    CameraLocalPos.y = OrbitHeight;
    CameraLocalPos.z = CameraDistance;
    Engine::Transform* self = transform();
    self->SetPosition(follow->position() + r * CameraLocalPos);
    self->SetLocalRotation(r);
    OrbitUpdate(false);
}

void BattleCamera::EnterWatch() {
    targetFOV = WatchFOV;
    // Set even with nothing followed, so that a later WatchUpdate already eases towards the watch
    // distance.
    CameraDistance = -WatchDistance;
    if (follow == nullptr) return;
    Engine::Transform* self = transform();
    self->SetLocalRotation(follow->rotation());
    self->SetPosition(follow->position() + Engine::Vector3(0.0f, OrbitHeight, -OrbitDistance));
    WatchUpdate();
}

// With lerp false the camera jumps to its place, as on entering the mode; with true, distance and
// rotation each cover a part of the gap per frame.
void BattleCamera::OrbitUpdate(bool lerp) {
    if (follow == nullptr) return;
    Engine::Transform* self = transform();
    const Engine::Quaternion wanted = Engine::Quaternion::Euler(OrbitAngleX, StickYaw(YOrbitSpeed), 0.0f);
    CameraLocalPos.y = OrbitHeight;
    Engine::Quaternion r = wanted;
    if (lerp) {
        const float dt = Engine::Time::deltaTime();
        // For example, from -8 towards -3 with a frame of 0.02 s the step is 0.2 of the gap,
        // giving -7.
        CameraLocalPos.z = Engine::Mathf::Lerp(CameraLocalPos.z, CameraDistance, dt * 10.0f);
        r = Engine::Quaternion::Slerp(self->localRotation(), wanted,
                                      GlobalData::BattleCamera_OrbitSensitivity * dt);
    } else {
        CameraLocalPos.z = CameraDistance;
    }
    // Position uses the same smoothed rotation as the view, so the offset swings round the target
    // together with the camera's heading.
    self->SetPosition(follow->position() + r * CameraLocalPos);
    self->SetLocalRotation(r);
}

void BattleCamera::SnipeUpdate() {
    if (follow == nullptr) return;
    Engine::Transform* self = transform();
    const Engine::Quaternion r = Engine::Quaternion::Euler(SnipeAngleX, StickYaw(YSnipeSpeed), 0.0f);
    // Lowers the camera below the followed node by a fifth of that node's local height: a local y
    // of 2 puts it 0.4 lower.
    self->SetPosition(follow->position() + Engine::Vector3(0.0f, -0.2f * follow->localPosition().y, 0.0f));
    self->SetLocalRotation(r);
}

void BattleCamera::WatchUpdate() {
    if (follow == nullptr) return;
    // The yaw is fixed by WatchAngleY, so neither the stick nor the vehicle's turning swings the
    // view.
    const Engine::Quaternion r = Engine::Quaternion::Euler(0.0f, WatchAngleY, 0.0f);
    CameraLocalPos.y = WatchHeight;
    CameraLocalPos.z =
        Engine::Mathf::Lerp(CameraLocalPos.z, CameraDistance, Engine::Time::deltaTime() * 10.0f);
    Engine::Transform* self = transform();
    self->SetLocalRotation(r);
    self->SetPosition(follow->position() + r * CameraLocalPos);
}

void BattleCamera::Update() {
    RightStickIsPressed = Engine::InputDevice::ActiveDevice().RightStick().IsPressed();
    if (follow == nullptr) return;
    if (mode == BattleCameraMode::ORBIT)
        OrbitUpdate(true);
    else if (mode == BattleCameraMode::SNIPE)
        SnipeUpdate();
    else if (mode == BattleCameraMode::WATCH)
        WatchUpdate();
    Engine::Camera* camera = Engine::Camera::main();
    // Differences within 0.001 degrees count as arrived, which ends the endless small steps of the
    // easing.
    if (camera && std::fabs(camera->fieldOfView() - targetFOV) > 0.001f) {
        const float fov =
            Engine::Mathf::Lerp(camera->fieldOfView(), targetFOV, Engine::Time::deltaTime() * 5.0f);
        if (UsableFOV(fov)) camera->SetFieldOfView(fov);
    }
}

// Snipe mode has no case here because its position does not depend on CameraDistance.
void BattleCamera::OnFixedUpdate() {
    if (follow == nullptr) return;
    if (mode == BattleCameraMode::ORBIT)
        OrbitFixedUpdate();
    else if (mode == BattleCameraMode::WATCH)
        WatchFixedUpdate();
}

// Sweeps a sphere of radius 1 from a point OrbitHeight above the target, backwards along the view,
// for at most OrbitDistance. The caller must have checked follow. Only the first count entries of
// the buffer belong to this cast, and they are sorted by distanceComparer; later ones may be left
// from an earlier cast.
int BattleCamera::Probe() {
    ActiveDevice = &Engine::InputDevice::ActiveDevice();
    CameraLookPos = follow->position() + Engine::Vector3(0.0f, OrbitHeight, 0.0f);
    const Engine::Vector3 back = -(transform()->localRotation() * Engine::Vector3::forward);
    const int count = Engine::Physics::SphereCastNonAlloc(
        CameraLookPos, 1.0f, back, std::span(CameraHitInfos), OrbitDistance, BattleCameraColliderLayerMask,
        Engine::QueryTriggerInteraction::Ignore);
    std::sort(CameraHitInfos.begin(), CameraHitInfos.begin() + count, *distanceComparer);
    return count;
}

void BattleCamera::OrbitFixedUpdate() {
    if (follow == nullptr) return;
    const int count = Probe();
    // The first sorted hit pulls the camera in: with OrbitDistance 8 and a hit at 3.5,
    // CameraDistance becomes -3.5.
    const float distance = count > 0 ? CameraHitInfos[0].distance() : OrbitDistance;
    CameraDistance = -distance;
}

void BattleCamera::WatchFixedUpdate() {
    if (follow == nullptr) return;
    const int count = Probe();
    // The followed vehicle's own body never blocks the view; an overlap at the origin (distance 0) gives
    // way to any later hit.
    float taken = 0.0f;
    // Here 0 also stands for "nothing taken yet": distances 0, 4, 6 leave 0, then 4, then still 4,
    // so CameraDistance becomes -4.
    for (int i = 0; i < count; ++i) {
        const Engine::RaycastHit& hit = CameraHitInfos[i];
        const Engine::Transform* hitObject = hit.transform();
        if (hitObject && hitObject->name() == followName) continue;
        if (taken == 0.0f || taken > hit.distance()) taken = hit.distance();
    }
    // With no usable hit the camera returns to the full watch distance.
    CameraDistance = -(taken == 0.0f ? WatchDistance : taken);
}

} // namespace Game
