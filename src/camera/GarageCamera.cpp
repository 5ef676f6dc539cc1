/*
 * Places the garage camera from two angles, a distance and a look point. Init and
 * SetPositionRotation seed the angles; OrbitUpdate then changes them from the stick every frame
 * and rebuilds rotation and position, so a pose written from elsewhere lasts only until the next
 * update unless isObserve is set. Init also fills the turn speeds, which start at zero.
 */
#include "camera/GarageCamera.h"

#include "engine/input/InputDevice.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace Game {

void GarageCamera::Init(float OrbitDistance, float OrbitHeight, float OrbitFOV, float XOrbitSpeed,
                        float YOrbitSpeed, float XOrbitMin, float XOrbitMax, float LookPosX, float LookPosY,
                        float LookPosZ, float pX, float pY, float pZ, float rX, float rY, float rZ) {
    Engine::GameObject* tagged = Engine::GameObject::FindWithTag("UICamera");
    uiCamera = tagged ? tagged->GetComponent<Engine::Camera>() : nullptr;
    this->OrbitDistance = TargetOrbitDistance = OrbitDistance;
    this->OrbitHeight = TargetOrbitHeight = cameraLocalPos.y = OrbitHeight;
    this->OrbitFOV = OrbitFOV;
    this->XOrbitSpeed = XSpeed = XOrbitSpeed;
    this->YOrbitSpeed = YSpeed = YOrbitSpeed;
    this->XOrbitMin = XOrbitMin;
    this->XOrbitMax = XOrbitMax;
    LookPos = Engine::Vector3(LookPosX, LookPosY, LookPosZ);
    if (Engine::Camera* camera = Engine::Camera::main()) camera->SetFieldOfView(OrbitFOV);
    // LookPos and OrbitDistance must be set by now, as both calls read them. Only rX and rY
    // outlast this pair: OrbitUpdate recomputes the position from the angles and drops rZ.
    SetPositionRotation(pX, pY, pZ, rX, rY, rZ);
    OrbitUpdate();
}

void GarageCamera::SetLookDH(float OrbitDistance, float OrbitHeight) {
    TargetOrbitDistance = OrbitDistance;
    TargetOrbitHeight = OrbitHeight;
    cameraLocalPos.y = this->OrbitHeight;
}

void GarageCamera::SetPositionRotation(float pX, float pY, float pZ, float rX, float rY, float rZ) {
    if (isObserve) return;
    YOrbit = rY;
    XOrbit = rX;
    Engine::Transform* self = transform();
    self->SetLocalRotation(Engine::Quaternion::Euler(rX, rY, rZ));
    self->SetPosition(LookPos + (Engine::Vector3(pX, pY, pZ) - LookPos).normalized() * OrbitDistance);
}

void GarageCamera::Observe(float /*pX*/, float /*pY*/, float /*pZ*/, float /*rX*/, float /*rY*/,
                           float /*rZ*/) {
    isObserve = true;
}

void GarageCamera::CancelObserve() {
    isObserve = false;
}

void GarageCamera::OrbitUpdate() {
    if (isObserve) return;
    const float dt = Engine::Time::deltaTime();
    // The sign of d gives the direction: from 17 towards 10 with dt 0.02, d is -7 and the distance
    // becomes 16.94. Within 0.1 of the target it stops moving.
    const float d = TargetOrbitDistance - OrbitDistance;
    // At most the remaining distance, so a long frame cannot step past the target and swing back.
    if (std::fabs(d) > 0.1f) OrbitDistance += std::copysign(std::min(dt * 3.0f, std::fabs(d)), d);

    const Engine::Vector2 stick = Engine::InputDevice::ActiveDevice().RightStick().Value();
    if (std::fabs(stick.x) > 0.001f)
        noTouchTime = 0.0f;
    else
        noTouchTime += dt;
    // The idle turn passes through the same speed as the stick: with YSpeed 100 it is 0.7 degrees
    // per second. Vertical input alone does not interrupt it.
    const float h = noTouchTime >= IDLE_SECONDS && slowRotate ? IDLE_STICK : stick.x;

    XOrbit -= stick.y * XSpeed * dt;
    YOrbit += h * YSpeed * dt;
    XOrbit = Engine::Mathf::Clamp(XOrbit, XOrbitMin, XOrbitMax);

    const Engine::Quaternion r = Engine::Quaternion::Euler(XOrbit, YOrbit, 0.0f);
    cameraLocalPos.z = -OrbitDistance;
    Engine::Transform* self = transform();
    self->SetLocalRotation(r);
    self->SetPosition(LookPos + r * Engine::Vector3(cameraLocalPos.x, cameraLocalPos.y, -OrbitDistance));
}

} // namespace Game
