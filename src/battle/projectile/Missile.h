#pragma once

#include "battle/projectile/Bullet.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

#include <cstdint>

namespace Engine {
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// A guided projectile: leaves the launcher straight from rest, then homes on a target object (or a
// ground point), climbing at an angle that fades as it closes in, and speeds up to its top speed.
class Missile : public Bullet {
public:
    // ---- Fields, in declaration order (internal state).

    // Homed on when present; otherwise TargetPos brought down to height 0.
    Engine::Ref<Engine::Transform> Target;
    Engine::Vector3 TargetPos;
    // From the launch point to the target position, at launch.
    float DistanceToTarget = 0.0f;
    // Climb angle in degrees at the full launch distance.
    float ErectAngle = 0.0f;
    // From the launch point, refreshed every step.
    float MoveDistance = 0.0f;
    // Speed gain per second until the top speed is reached.
    float Acceleration = 0.0f;

    // ---- Virtual operations, in slot order after Bullet's.

    // Launch phase straight out of the tube, then homing; never moves past the target point in a step.
    void Move() override;
    // Launches as a MISSILE from rest; velocity is the top speed. Throws std::invalid_argument naming
    // muzzle when it is absent.
    virtual void Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float velocity,
                     float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos,
                     Engine::Transform* target, float erectAngle, float acceleration);
    // Mounts the shell on its launcher: child of parent at its origin, unrotated. Throws
    // std::invalid_argument naming parent when it is absent.
    virtual void LoadShell(Engine::Transform* parent);

    // Where the projectile homes: Target's position, else (TargetPos.x, 0, TargetPos.z).
    Engine::Vector3 GetTargetPosition() const;

    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

protected:
    bool IsGuided() const override { return true; }
    // The launch shared by every guided kind, as the given projectile type.
    void Launch(std::int32_t bulletType, TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask,
                float velocity, float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos,
                Engine::Transform* target, float erectAngle, float acceleration);
};

} // namespace Game
