#pragma once

#include "battle/projectile/BulletBase.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"

#include <cstdint>
#include <memory>

namespace Engine {
class LineRenderer;
class Material;
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// A continuous beam from the firing muzzle: each fixed step it stops at the nearest blocking surface,
// sizes its line to it and reports everything inside a 0.5-radius sphere swept along that length to the
// script's handler, every step, never stopping itself. It pauses while its vehicle is destroyed.
class Laser : public BulletBase {
public:
    static constexpr float RAY_RADIUS = 0.5f;
    // How far the impact marker sits in front of the blocking surface.
    static constexpr float IMPACT_OFFSET = 0.5f;

    // ---- Fields, in declaration order. UVTime, RayImpact and RayMuzzle are the scripts' (and authored).

    float MaxLength = 0.0f;
    std::int32_t BlockLayerMask = 0;
    // The beam line on the laser's own object, and its own material instance.
    Engine::Ref<Engine::LineRenderer> LineRender;
    std::shared_ptr<Engine::Material> LineRenderMat;
    // Texture scroll per second.
    float UVTime = 0.0f;
    // Optional marker kept at the beam's end.
    Engine::Ref<Engine::Transform> RayImpact;
    // Muzzle flash object, for the scripts.
    Engine::Ref<Engine::Transform> RayMuzzle;
    // Random texture offset in [0, 5] chosen by Init.
    float InitialBeamOffset = 0.0f;
    float BeamLength = 0.0f;
    // Scroll phase in [0, 1].
    float AnimateUVTime = 0.0f;
    // The last result of the blocking test; empty (no collider) when nothing blocked.
    Engine::RaycastHit BlockHitPoint;

    // ---- Virtual operations, in slot order after BulletBase's.

    // The base Init, then the line, its material instance and a random texture offset. Throws
    // std::runtime_error naming the object when it has no line renderer.
    void Init() override;
    // Timer; unless paused: follow the muzzle, block test, line, impact marker, sphere cast and report.
    void FixedUpdate() override;

    // ---- Launch.

    // The base Set as a LASER, facing as the muzzle (only here); targetPos is not used. Throws
    // std::invalid_argument naming muzzle when it is absent.
    void Set(TankUnit* tank, std::int32_t bulletId, std::int32_t hitTestLayerMask, float maxLength,
             Engine::Transform* muzzle, const Engine::Vector3& targetPos, std::int32_t blockLayerMask);

    // Texture scroll, each frame.
    void Update() override;

    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    // Paused: no muzzle to follow, or the firing vehicle is destroyed.
    bool Paused() const;
};

} // namespace Game
