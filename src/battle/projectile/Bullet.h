#pragma once

#include "battle/projectile/BulletBase.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <vector>

namespace Engine {
class LineRenderer;
class ParticleSystem;
class TrailRenderer;
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// A straight shot (COMMON, IB, AP, HE, GATLING): flies along a line at constant speed, hit-testing the
// stretch of each fixed step, barrel included, and stops when the script's handler accepts a hit. The
// guided kinds build on it.
class Bullet : public BulletBase {
public:
    // ---- Fields, in declaration order (internal state; scripts see only Callback).

    // The launch speed; the guided kinds' top speed.
    float MaxVelocity = 0.0f;
    float GunLength = 0.0f;
    // Unit flight direction of a straight shot.
    Engine::Vector3 StraightDir;
    float CurVelocity = 0.0f;
    // Set once the handler accepted a hit: the projectile stays frozen until the next Set.
    bool Hit = false;
    // The systems, trails and lines active below the projectile when Init ran (the name is spelled so).
    std::vector<Engine::Ref<Engine::ParticleSystem>> PaticleSystems;
    std::vector<Engine::Ref<Engine::TrailRenderer>> TrailRenders;
    std::vector<Engine::Ref<Engine::LineRenderer>> LineRenderers;
    // Far end of the tracer lines in their own coordinates.
    Engine::Vector3 LineRendererHeader;

    // ---- Virtual operations, in slot order after the base's.

    // Collects the particle systems, trails and lines, stops the particles, then the base Init.
    void Init() override;
    // Unless Hit: Timer, CheckHit, Move (Move runs in the step that set Hit too).
    void FixedUpdate() override;
    // Straight flight: StartPosition + StraightDir * Timer * CurVelocity; tracer lines grow with it.
    virtual void Move();

    // ---- Launch.

    // The base Set, then direction, rotation (the muzzle's), speed and barrel length; clears Hit. Missile,
    // Nuke and Rocket (types 7, 9, 10 and above) aim StraightDir at targetPos instead of the muzzle's
    // forward. Throws std::invalid_argument naming muzzle when it is absent.
    void Set(TankUnit* tank, std::int32_t bulletId, std::int32_t bulletType, std::int32_t hitTestLayerMask,
             float velocity, float gunLength, Engine::Transform* muzzle, const Engine::Vector3& targetPos);

    // ---- Hit test, trails, particles.

    // One step's hit test: a ray along the projectile's forward over this step's stretch plus GunLength
    // (starting GunLength behind it for a straight shot), triggers included, into HitResults; the hits,
    // nearest first, go to Callback, and true sets Hit.
    void CheckHit();
    void EnableTrail();
    void DisableTrail();
    // Plays (with children) or stops and clears every collected particle system.
    void SetParticleSystem(bool enable);

    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

protected:
    // Whether the hit test starts at the projectile itself instead of GunLength behind it: true for the
    // guided kinds (Missile and everything derived from it).
    virtual bool IsGuided() const { return false; }
    // CheckHit, telling whether the step may go on (false: the handler destroyed or re-launched the shot,
    // which must not be touched any more).
    bool RunHitTest();
};

} // namespace Game
