#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
}

namespace Game {

// The garage scene's camera: orbits a look point, turned by the right stick, eases its distance and turns
// slowly by itself after five seconds without horizontal input.
class GarageCamera : public Engine::Behaviour {
public:
    static constexpr float IDLE_SECONDS = 5.0f;
    static constexpr float IDLE_STICK = 0.007f;

    Engine::Ref<Engine::Camera> uiCamera;
    // While set the orbit update leaves the camera wherever the scripts put it.
    bool isObserve = false;
    float OrbitDistance = 17.0f;
    float TargetOrbitDistance = 17.0f;
    float OrbitHeight = 7.0f;
    // Stored for the scripts; only the distance is eased.
    float TargetOrbitHeight = 7.0f;
    float OrbitFOV = 60.0f;
    float YOrbitSpeed = 100.0f;
    float XOrbitSpeed = 100.0f;
    float XOrbitMin = -30.0f;
    float XOrbitMax = 30.0f;
    Engine::Vector3 LookPos;
    float YOrbit = 0.0f;
    float XOrbit = 0.0f;
    // Degrees per second at full stick.
    float YSpeed = 0.0f;
    float XSpeed = 0.0f;
    Engine::Vector3 cameraCenterPos;
    // (x, height, -distance) before rotation.
    Engine::Vector3 cameraLocalPos;
    float noTouchTime = 0.0f;
    bool slowRotate = true;

    void Init(float OrbitDistance, float OrbitHeight, float OrbitFOV, float XOrbitSpeed, float YOrbitSpeed,
              float XOrbitMin, float XOrbitMax, float LookPosX, float LookPosY, float LookPosZ, float pX,
              float pY, float pZ, float rX, float rY, float rZ);
    void SetLookDH(float OrbitDistance, float OrbitHeight);
    void SetPositionRotation(float pX, float pY, float pZ, float rX, float rY, float rZ);
    // The arguments are not used.
    void Observe(float pX, float pY, float pZ, float rX, float rY, float rZ);
    void CancelObserve();

    // One orbit step with the frame's delta time; nothing while observing.
    void OrbitUpdate();

    void Update() override { OrbitUpdate(); }
};

} // namespace Game
