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
};

} // namespace Game
