#pragma once

#include "battle/vehicle/Comparers.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class Camera;
class InputDevice;
class Transform;
} // namespace Engine

namespace Game {

class AimCallback;

// The battle scene's main camera: follows a point in orbit, snipe or watch mode, eases its field of view,
// and is pulled in front of walls by a sphere probe each fixed step.
class BattleCamera : public Engine::Behaviour {
public:
    static constexpr std::int32_t HIT_BUFFER_SIZE = 20;

    BattleCamera();

    std::int32_t mode = 0;
    Engine::Ref<Engine::Transform> follow;
    // Hits on objects of this name do not shorten the watch view.
    std::string followName;
    Engine::Ref<Engine::Camera> uiCamera;
    // Handed over at Init and kept; the camera does not use them.
    std::int32_t BattleCameraAimLayerMask = 0;
    // The layers that push the camera in.
    std::int32_t BattleCameraColliderLayerMask = 0;
    std::int32_t AimBlockLayerMask = 0;
    float OrbitDistance = 0.0f;
    float OrbitHeight = 0.0f;
    float OrbitFOV = 60.0f;
    float OrbitAngleX = 0.5f;
    // Yaw per frame at full right-stick deflection.
    float YOrbitSpeed = 100.0f;
    float XOrbitSpeed = 100.0f;
    float XOrbitMin = -30.0f;
    float XOrbitMax = 30.0f;
    float SnipeHeight = 0.0f;
    float SnipeFOV = 50.0f;
    float SnipeAngleX = 0.0f;
    float YSnipeSpeed = 50.0f;
    float XSnipeSpeed = 50.0f;
    float WatchDistance = 17.0f;
    float WatchHeight = 7.0f;
    float WatchFOV = 40.0f;
    // A fixed world bearing, independent of the vehicle.
    float WatchAngleY = 225.0f;
    float GunRayLen = 0.0f;
    // The probe's origin, as last computed.
    Engine::Vector3 CameraLookPos;
    // Offset from the followed point before rotation; x stays 0.
    Engine::Vector3 CameraLocalPos;
    Engine::Vector3 screenCenter;
    // Wanted z offset of the camera: negative, behind the look point.
    float CameraDistance = 0.0f;
    // The probe's hit buffer, made once.
    std::vector<Engine::RaycastHit> CameraHitInfos;
    float targetFOV = 0.0f;
    bool canControl = true;
    bool RightStickIsPressed = false;
    std::int32_t EnemyVehicleLayer = 0;
    // Made once; orders the probe's hits nearest first.
    std::shared_ptr<RaycastHitDistanceComparer> distanceComparer =
        std::make_shared<RaycastHitDistanceComparer>();
    std::shared_ptr<AimCallback> Callback;
    // Refreshed before each use.
    Engine::InputDevice* ActiveDevice = nullptr;

    void Init(std::int32_t AimLayerMask, std::int32_t ColliderLayerMask, std::int32_t AimBlockLayerMask,
              float OrbitFOV, float OrbitAngleX, float XOrbitSpeed, float YOrbitSpeed, float XOrbitMin,
              float XOrbitMax, float SnipeHeight, float SnipeFOV, float SnipeAngleX, float XSnipeSpeed,
              float YSnipeSpeed, float WatchDistance, float WatchHeight, float WatchFOV, float WatchAngleY,
              float GunRayLen, std::shared_ptr<AimCallback> callback);
    void CanControl(bool canControl);
    // Clear or set the named layer's bit in the main camera's culling mask.
    void HidenLayer(std::string_view layerName);
    void ShowLayer(std::string_view layerName);
    // No point: nothing changes, the mode included.
    void SetFollow(Engine::Transform* follow, const std::string& followName, float OrbitDistance,
                   float OrbitHeight, std::int32_t mode);
    void SetMode(std::int32_t mode);
    // Tells the script the aimed object's id, its name read as a decimal 64-bit integer (0 when it is not
    // one or there is no aim). `aimPoint` is not used.
    void SetAim(Engine::Transform* aim, const Engine::Vector3& aimPoint);
    void ClearAim();

    // The fixed-step work and its parts; scripts may call them too.
    void OnFixedUpdate();
    void OrbitFixedUpdate();
    void WatchFixedUpdate();
    // The per-frame placements.
    void EnterOrbit();
    void EnterWatch();
    void OrbitUpdate(bool lerp);
    void SnipeUpdate();
    void WatchUpdate();

    void Update() override;
    void FixedUpdate() override { OnFixedUpdate(); }

private:
    // Sphere cast behind the look point; the hit count, hits sorted nearest first.
    int Probe();
    // The yaw of the camera's current rotation plus the right stick's horizontal deflection times `speed`.
    float StickYaw(float speed);
};

} // namespace Game
