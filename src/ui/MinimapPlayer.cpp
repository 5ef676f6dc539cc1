/*
 * Adds a vehicle's bearings to the gliding minimap icon. Init binds the vehicle and finds the
 * turret icon, and Update first lets the base class move the icon, then turns hull and turret
 * icons towards angles read from the vehicle. Each link to the vehicle's parts may be absent, and
 * then the rotations that depend on it stay as they were.
 */
#include "ui/MinimapPlayer.h"

#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/scene/RectTransform.h"
#include "util/GameUtil.h"

namespace Game {

namespace {

// Drops the height, so a hull pitched on a slope still gives a purely horizontal bearing.
Engine::Vector3 Flat(const Engine::Vector3& v) {
    return Engine::Vector3(v.x, 0.0f, v.z);
}

} // namespace

void MinimapPlayer::Init(float size, float minimapSize, float lerpSpeed, TankUnit* tank) {
    MinimapItem::Init(size, minimapSize, lerpSpeed);
    Tank = tank;
    // MiniHull is filled by the base Init, which therefore has to run first.
    Engine::RectTransform* hull = MiniHull.get();
    Engine::Transform* turret = hull ? hull->Find("MiniTurret") : nullptr;
    MiniTurret = turret ? turret->GetComponent<Engine::RectTransform>() : nullptr;
}

void MinimapPlayer::SetTurret(TankUnit* tank) {
    Tank = tank;
}

void MinimapPlayer::SetWorldPoint(float x, float z) {
    // The last wanted place is kept, so the icon goes on gliding to it or rests there.
    if (!Tank) return;
    MinimapItem::SetWorldPoint(x, z);
}

void MinimapPlayer::Show(float x, float z) {
    MinimapItem::Show(x, z);
    SetWorldPoint(x, z);
}

void MinimapPlayer::Update() {
    MinimapItem::Update();
    TankUnit* tank = Tank.get();
    ChassisBase* chassis = tank ? tank->Chassis.get() : nullptr;
    Engine::Transform* hull = chassis ? chassis->Hull.get() : nullptr;
    if (!hull) return;
    const Engine::Vector3 hullForward = Flat(hull->forward());
    const float a = GameUtil::AngleSigned(hullForward, Engine::Vector3::forward, Engine::Vector3::up);
    MiniHullLocalRotation = Engine::Quaternion::Euler(0.0f, 0.0f, a);
    const float k = Engine::Mathf::Clamp01(lerpSpeed * Engine::Time::deltaTime());
    if (Engine::RectTransform* icon = MiniHull.get()) {
        icon->SetLocalRotation(Engine::Quaternion::Lerp(icon->localRotation(), MiniHullLocalRotation, k));
    }
    TurretBase* turret = tank->GetCurTurret();
    Engine::Transform* yaw = turret ? turret->Turret.get() : nullptr;
    if (!yaw) return;
    // Measured against the hull and not the world, because the turret icon is a child and inherits
    // the hull icon's rotation. With the hull turned by 30 degrees and the turret by 90 the same
    // way, the child needs only the 60 between them.
    const float b = GameUtil::AngleSigned(Flat(yaw->forward()), hullForward, Engine::Vector3::up);
    MiniTurretLocalRotation = Engine::Quaternion::Euler(0.0f, 0.0f, b);
    if (Engine::RectTransform* icon = MiniTurret.get()) {
        icon->SetLocalRotation(Engine::Quaternion::Lerp(icon->localRotation(), MiniTurretLocalRotation, k));
    }
}

} // namespace Game
