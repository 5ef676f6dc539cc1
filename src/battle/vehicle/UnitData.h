#pragma once

#include "battle/vehicle/WheelGroundData.h"
#include "battle/vehicle/WheelUpData.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {
class AnimationCurve;
class BoxCollider;
class MeshCollider;
class Renderer;
class Rigidbody;
class Transform;
} // namespace Engine

namespace Game {

// Authored description of a vehicle model; the scripts read it to configure the vehicle.
class UnitData : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Transform> Hull;
    // The turret's yaw node and the gun's pitch node.
    Engine::Ref<Engine::Transform> Turret;
    Engine::Ref<Engine::Transform> Gunbase;
    // In muzzle-index order.
    std::vector<Engine::Ref<Engine::Transform>> Muzzles;
    Engine::Ref<Engine::Renderer> BodyRender;
    Engine::Ref<Engine::Renderer> TurretRender;
    Engine::Ref<Engine::Renderer> TrackLeftRender;
    Engine::Ref<Engine::Renderer> TrackRightRender;
    Engine::Ref<Engine::Rigidbody> Rigidbody;
    Engine::Ref<Engine::MeshCollider> HullCollider;
    Engine::Ref<Engine::MeshCollider> TurretCollider;
    Engine::Ref<Engine::BoxCollider> TrackLCollider;
    Engine::Ref<Engine::BoxCollider> TrackRCollider;
    // Model dimensions, metres.
    float TurretHeight = 0.0f;
    float TotalHeight = 0.0f;
    float HullLength = 0.0f;
    float HullWidth = 0.0f;
    float AvoidanceRadius = 0.0f;
    float BaseCameraDistance = 0.0f;
    float BaseCameraHeight = 0.0f;
    std::vector<WheelUpData> WheelLU;
    std::vector<WheelUpData> WheelRU;
    std::vector<WheelGroundData> WheelLD;
    std::vector<WheelGroundData> WheelRD;
    WheelGroundData FrontWheelL;
    WheelGroundData FrontWheelR;
    WheelGroundData BackWheelL;
    WheelGroundData BackWheelR;
    std::int32_t GroundWheelCount = 0;
    std::shared_ptr<Engine::AnimationCurve> EngineTorqueCurve;
    bool IsDestroy = false;

    // Activates or deactivates the wheel collider objects of the left road wheels, then the right ones.
    void ToggleWheelColliders(bool enable);

    // Points the copied wheel records into the copy.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;
};

} // namespace Game
