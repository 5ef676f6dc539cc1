/*
 * Flies a projectile along a line fixed at launch and looks for hits ahead of it in each fixed
 * step. Init gathers the effects below the object, Set fixes the line and the speed, and
 * FixedUpdate then advances the clock, tests the coming stretch and moves, in that order. The
 * trails are switched by separate calls, as neither Init nor Set starts them. A handler called
 * during the test can free the object, so the test's result decides whether the step goes on.
 */
#include "battle/projectile/Bullet.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/BulletType.h"

#include <span>

namespace Game {

namespace {

template <class T> void Collect(const Engine::Component& self, std::vector<Engine::Ref<T>>& out) {
    // The assign below replaces the old list, so a repeated Init collects afresh instead of adding
    // each component twice.
    std::vector<T*> found;
    self.GetComponentsInChildren<T>(false, found);
    out.assign(found.begin(), found.end());
}

template <class T>
void Remap(std::vector<Engine::Ref<T>>& out, const std::vector<Engine::Ref<T>>& from,
           const Engine::ObjectRemap& remap) {
    // The two lists must be different vectors, since this would empty the source as well.
    out.clear();
    for (const auto& ref : from)
        out.emplace_back(remap.MapAs(ref.get()));
}

// A tracer line's far point; a line authored with fewer than two points gets its second one here.
void SetFarPoint(Engine::LineRenderer& line, const Engine::Vector3& point) {
    if (line.positionCount() < 2) line.SetPositionCount(2);
    line.SetPosition(1, point);
}

} // namespace

void Bullet::Init() {
    Collect(*this, PaticleSystems);
    Collect(*this, TrailRenders);
    Collect(*this, LineRenderers);
    // Has to follow the collecting, because it walks the list just filled.
    SetParticleSystem(false);
    BulletBase::Init();
}

void Bullet::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t bulletType,
                 std::int32_t hitTestLayerMask, float velocity, float gunLength, Engine::Transform* muzzle,
                 const Engine::Vector3& targetPos) {
    // Goes first: it rejects a null muzzle before the lines below use it, and stores the Type and
    // StartPosition they read.
    BulletBase::Set(tank, bulletId, bulletType, hitTestLayerMask, muzzle, targetPos);
    // With the start at the origin, a muzzle facing (0, 0, 1) and a target at (3, 0, 4), a type
    // below MISSILE gets (0, 0, 1), while MISSILE gets (0.6, 0, 0.8).
    if (Type < BulletType::MISSILE || Type == BulletType::GATLING)
        StraightDir = muzzle->forward();
    else
        StraightDir = (targetPos - StartPosition).normalized();
    transform()->SetRotation(muzzle->rotation());
    CurVelocity = MaxVelocity = velocity;
    GunLength = gunLength;
    Hit = false;
}

void Bullet::FixedUpdate() {
    if (Hit) return;
    BulletBase::FixedUpdate();
    // The transform still holds the last step's position here, so the ray covers the stretch that
    // Move is about to fly.
    if (!RunHitTest()) return;
    Move();
}

void Bullet::Move() {
    // Worked out from the launch each time, so rounding does not build up: 0.5 seconds at speed
    // 100 puts the shot 50 from StartPosition. A changed CurVelocity would rescale the whole
    // distance flown, not just the next step.
    const float flown = Timer * CurVelocity;
    transform()->SetPosition(StartPosition + StraightDir * flown);
    for (const auto& ref : LineRenderers) {
        Engine::LineRenderer* line = ref.get();
        if (!line || !line->enabled()) continue;
        LineRendererHeader.z = flown;
        SetFarPoint(*line, LineRendererHeader);
    }
}

void Bullet::CheckHit() {
    RunHitTest();
}

bool Bullet::RunHitTest() {
    const Engine::Transform* t = transform();
    const Engine::Vector3 forward = t->forward();
    Engine::Vector3 origin = t->position();
    // A straight shot tests from the breech, so a target inside the barrel is found on the first step.
    if (!IsGuided()) origin -= forward * GunLength;
    // At speed 100, a step of 0.02 and a GunLength of 3, the ray is 5 long. A straight shot starts
    // it 3 behind and so reaches 2 ahead, exactly this step's travel; a guided one reaches 5
    // ahead.
    const float length = Engine::Time::deltaTime() * CurVelocity + GunLength;
    const int count =
        Engine::Physics::RaycastNonAlloc(origin, forward, std::span(HitResults), length, HitTestLayerMask,
                                         Engine::QueryTriggerInteraction::Collide);
    if (count <= 0) return true;
    switch (ReportHits(count)) {
    case HitReport::Gone:
        // Returns without writing Hit, since the object may be freed or already on a new launch.
        return false;
    case HitReport::Accepted:
        Hit = true;
        return true;
    case HitReport::Ignored:
    case HitReport::Rejected:
        return true;
    }
    return true;
}

void Bullet::EnableTrail() {
    for (const auto& ref : TrailRenders)
        if (Engine::TrailRenderer* trail = ref.get()) {
            trail->Clear();
            trail->SetEnabled(true);
        }
    LineRendererHeader.z = 5.0f;
    for (const auto& ref : LineRenderers)
        if (Engine::LineRenderer* line = ref.get()) {
            // Pulled back to the line's own origin before it is shown, so the length of an earlier
            // flight is not drawn until the next Move.
            SetFarPoint(*line, Engine::Vector3::zero);
            line->SetEnabled(true);
        }
}

void Bullet::DisableTrail() {
    for (const auto& ref : TrailRenders)
        if (Engine::TrailRenderer* trail = ref.get()) {
            trail->Clear();
            trail->SetEnabled(false);
        }
    LineRendererHeader.z = 0.0f;
    for (const auto& ref : LineRenderers)
        if (Engine::LineRenderer* line = ref.get()) {
            SetFarPoint(*line, Engine::Vector3::zero);
            line->SetEnabled(false);
        }
}

void Bullet::SetParticleSystem(bool enable) {
    for (const auto& ref : PaticleSystems)
        if (Engine::ParticleSystem* system = ref.get()) {
            if (enable)
                system->Play(true);
            else
                system->Stop(true, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
        }
}

void Bullet::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    BulletBase::CopyUnauthored(original, remap);
    const auto& o = static_cast<const Bullet&>(original);
    MaxVelocity = o.MaxVelocity;
    GunLength = o.GunLength;
    StraightDir = o.StraightDir;
    CurVelocity = o.CurVelocity;
    // A copy of a stopped shot is stopped too, until its own Set.
    Hit = o.Hit;
    Remap(PaticleSystems, o.PaticleSystems, remap);
    Remap(TrailRenders, o.TrailRenders, remap);
    Remap(LineRenderers, o.LineRenderers, remap);
    LineRendererHeader = o.LineRendererHeader;
}

} // namespace Game
