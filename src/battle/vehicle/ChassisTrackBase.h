#pragma once

#include "battle/vehicle/ChassisBase.h"

namespace Engine {
class BoxCollider;
}

namespace Game {

// The tracked chassis: drives with wheel-collider torques and a direct hull turn, eases a remote hull to its
// received pose, animates wheels, rollers and track textures, and pushes a tipped hull back over.
class ChassisTrackBase : public ChassisBase {
public:
    ChassisTrackBase();
    ~ChassisTrackBase() override;

    Engine::Ref<Engine::Renderer> TrackLeftRender;
    Engine::Ref<Engine::Renderer> TrackRightRender;
    Engine::Ref<Engine::BoxCollider> TrackLCollider;
    Engine::Ref<Engine::BoxCollider> TrackRCollider;
    std::shared_ptr<Engine::Material> TrackLMaterial;
    std::shared_ptr<Engine::Material> TrackRMaterial;
    // Accumulated, in texture lengths; never reset.
    float TrackLMaterialOffset = 0.0f;
    float TrackRMaterialOffset = 0.0f;

    void SetUpMaterial(std::shared_ptr<Engine::Material> BodyMaterial,
                       std::shared_ptr<Engine::Material> DestroyMaterial) override;
    void ChangeDestroyMaterial() override;
    void ChangeNormalMaterial() override;
    void ChangePattern(Engine::Texture* pattern, const std::vector<float>& MaterialConfs) override;
    void Move() override;
    void MoveNet() override;
    void AnimateWheel() override;
    void AnimateWheelNet() override;
    void AntiFlipOver() override;
    void DestroyAsset() override;

    // Places the wheel on its suspension and spins it; returns its turn this frame in degrees.
    float AnimateOneWheel(const WheelGroundData& groundWheel);

    // The righting push for a pitch or roll in [0, 360): +1 along the hull's up for (30, 180], -1 against it
    // for (180, 330), 0 within 30 degrees of level.
    static float AntiFlipDirection(float angle);
    // No input at all, or throttle against the direction of travel (`forwardSpeed` along the hull).
    static bool IsBraking(float gas, float steer, float forwardSpeed);

private:
    // Throws std::runtime_error naming the chassis unless both sides have the same number of road wheels,
    // at least one.
    void CheckRoadWheels(const char* operation) const;
    void AdvanceTrack(float& offset, const std::shared_ptr<Engine::Material>& material, float rpm,
                      float radius) const;
};

} // namespace Game
