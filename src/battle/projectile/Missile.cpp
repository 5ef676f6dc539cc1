#include "battle/projectile/Missile.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/Transform.h"
#include "shell/BulletType.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Game {

namespace {

// Never steeper than this either way, whatever the authored climb.
constexpr float MAX_PITCH = 42.0f;
// Closer than this the projectile is on its target point: it has no direction left to turn to.
constexpr float ARRIVED = 1e-4f;

} // namespace

void Missile::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float velocity,
                  float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos,
                  Engine::Transform* target, float erectAngle, float acceleration) {
    Launch(BulletType::MISSILE, tank, bulletId, hitTestLayerMask, velocity, gunLength, muzzle, targetPos,
           target, erectAngle, acceleration);
}

void Missile::Launch(std::int32_t bulletType, TankUnit* tank, std::int32_t bulletId,
                     std::int32_t hitTestLayerMask, float velocity, float gunLength,
                     Engine::Transform* muzzle, const Engine::Vector3& targetPos, Engine::Transform* target,
                     float erectAngle, float acceleration) {
    Bullet::Set(tank, bulletId, bulletType, hitTestLayerMask, velocity, gunLength, muzzle, targetPos);
    Target = target;
    TargetPos = targetPos;
    ErectAngle = erectAngle;
    Acceleration = acceleration;
    // From rest: velocity is only the top speed.
    CurVelocity = 0.0f;
    MoveDistance = 0.0f;
    DistanceToTarget = Engine::Vector3::Distance(transform()->position(), GetTargetPosition());
    transform()->SetRotation(muzzle->rotation());
}

void Missile::LoadShell(Engine::Transform* parent) {
    if (!parent)
        throw std::invalid_argument(fmt::format("Missile.LoadShell: parent is absent (on '{}')", name()));
    Engine::Transform* t = transform();
    t->SetParent(parent, false);
    t->SetLocalPosition(Engine::Vector3::zero);
    t->SetLocalRotation(Engine::Quaternion::identity);
}

Engine::Vector3 Missile::GetTargetPosition() const {
    if (const Engine::Transform* target = Target.get()) return target->position();
    return Engine::Vector3(TargetPos.x, 0.0f, TargetPos.z);
}

void Missile::Move() {
    const float dt = Engine::Time::deltaTime();
    // The last gain may pass the top speed; it is kept.
    if (CurVelocity < MaxVelocity) CurVelocity += dt * Acceleration;

    Engine::Transform* t = transform();
    const Engine::Vector3 position = t->position();
    MoveDistance = Engine::Vector3::Distance(position, StartPosition);
    if (MoveDistance < GunLength) {
        // Out of the tube along the muzzle's direction, as set at launch.
        t->SetPosition(StartPosition + t->forward() * (Timer * CurVelocity));
        return;
    }

    const Engine::Vector3 toTarget = GetTargetPosition() - position;
    const float distance = toTarget.magnitude();
    if (distance <= ARRIVED) return;
    // The climb fades from ErectAngle at the launch distance to level at the target.
    const float f = DistanceToTarget > 0.0f ? Engine::Mathf::Min(1.0f, distance / DistanceToTarget) : 1.0f;
    const float pitch = Engine::Mathf::Clamp(-f * ErectAngle, -MAX_PITCH, MAX_PITCH);
    const Engine::Quaternion rotation =
        Engine::Quaternion::LookRotation(toTarget) * Engine::Quaternion::Euler(pitch, 0.0f, 0.0f);
    t->SetRotation(rotation);
    const float step = Engine::Mathf::Min(CurVelocity * dt, distance);
    t->SetPosition(position + rotation * Engine::Vector3::forward * step);
}

void Missile::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Bullet::CopyUnauthored(original, remap);
    const auto& o = static_cast<const Missile&>(original);
    Target = remap.MapAs(o.Target.get());
    TargetPos = o.TargetPos;
    DistanceToTarget = o.DistanceToTarget;
    ErectAngle = o.ErectAngle;
    MoveDistance = o.MoveDistance;
    Acceleration = o.Acceleration;
}

} // namespace Game
