#include "battle/projectile/Laser.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/core/Random.h"
#include "engine/loop/Time.h"
#include "engine/math/Vector2.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/BulletType.h"
#include "shell/TankStateType.h"

#include <fmt/format.h>

#include <cmath>
#include <span>
#include <stdexcept>

namespace Game {

namespace {

constexpr std::string_view MAIN_TEX = "_MainTex";

} // namespace

void Laser::Init() {
    BulletBase::Init();
    LineRender = GetComponent<Engine::LineRenderer>();
    if (!LineRender) throw std::runtime_error(fmt::format("Laser.Init: '{}' has no line renderer", name()));
    LineRenderMat = LineRender->material();
    InitialBeamOffset = Engine::Random::Range(0.0f, 5.0f);
    // The offset is set every frame; naming it once here keeps those sets free of allocation.
    if (LineRenderMat) LineRenderMat->SetTextureOffset(MAIN_TEX, Engine::Vector2(InitialBeamOffset, 0.0f));
}

void Laser::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float maxLength,
                Engine::Transform* muzzle, const Engine::Vector3& targetPos, std::int32_t blockLayerMask) {
    if (!(maxLength >= 0.0f) || !std::isfinite(maxLength))
        throw std::invalid_argument(fmt::format(
            "Laser.Set: maxLength must be finite and 0 or more, got {} (on '{}')", maxLength, name()));
    BulletBase::Set(tank, bulletId, BulletType::LASER, hitTestLayerMask, muzzle, targetPos);
    // Only here: later steps carry the beam with the muzzle without turning it.
    transform()->SetRotation(muzzle->rotation());
    BlockLayerMask = blockLayerMask;
    MaxLength = maxLength;
}

bool Laser::Paused() const {
    // A vehicle destroyed outright takes its muzzle with it.
    if (!Muzzle) return true;
    const TankUnit* tank = Tank.get();
    return tank && tank->State == TankStateType::DESTROY;
}

void Laser::FixedUpdate() {
    BulletBase::FixedUpdate();
    if (Paused()) return;

    Engine::Transform* t = transform();
    const Engine::Vector3 position = Muzzle->position();
    t->SetPosition(position);
    const Engine::Vector3 forward = t->forward();

    const bool blocked = Engine::Physics::Raycast(position, forward, BlockHitPoint, MaxLength, BlockLayerMask,
                                                  Engine::QueryTriggerInteraction::Ignore);
    BeamLength = blocked ? Engine::Vector3::Distance(position, BlockHitPoint.point()) : MaxLength;

    if (Engine::LineRenderer* line = LineRender.get()) {
        if (line->positionCount() < 2) line->SetPositionCount(2);
        line->SetPosition(1, Engine::Vector3(0.0f, 0.0f, BeamLength));
    }
    if (Engine::Transform* impact = RayImpact.get()) {
        // Unblocked, the beam ends at its full reach and the marker stays with that end.
        const Engine::Vector3 end = blocked ? BlockHitPoint.point() : position + forward * BeamLength;
        impact->SetPosition(end - forward * IMPACT_OFFSET);
    }

    const int count =
        Engine::Physics::SphereCastNonAlloc(position, RAY_RADIUS, forward, std::span(HitResults), BeamLength,
                                            HitTestLayerMask, Engine::QueryTriggerInteraction::Collide);
    // A beam never stops itself: what the handler answers does not matter, and a handler that destroyed
    // or re-launched it has nothing left for this step anyway.
    if (count > 0) ReportHits(count);
}

void Laser::Update() {
    AnimateUVTime += Engine::Time::deltaTime();
    if (AnimateUVTime > 1.0f) AnimateUVTime = 0.0f;
    if (LineRenderMat)
        LineRenderMat->SetTextureOffset(MAIN_TEX,
                                        Engine::Vector2(AnimateUVTime * UVTime + InitialBeamOffset, 0.0f));
}

void Laser::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    BulletBase::CopyUnauthored(original, remap);
    const auto& o = static_cast<const Laser&>(original);
    MaxLength = o.MaxLength;
    BlockLayerMask = o.BlockLayerMask;
    LineRender = remap.MapAs(o.LineRender.get());
    // The copy's line has its own material instance, made as the original's was.
    LineRenderMat = (LineRender && o.LineRenderMat) ? LineRender->material() : nullptr;
    if (LineRenderMat) LineRenderMat->SetTextureOffset(MAIN_TEX, o.LineRenderMat->GetTextureOffset(MAIN_TEX));
    InitialBeamOffset = o.InitialBeamOffset;
    BeamLength = o.BeamLength;
    AnimateUVTime = o.AnimateUVTime;
    BlockHitPoint = Engine::RaycastHit(remap.MapAs(o.BlockHitPoint.collider()), o.BlockHitPoint.point(),
                                       o.BlockHitPoint.normal(), o.BlockHitPoint.distance());
}

} // namespace Game
