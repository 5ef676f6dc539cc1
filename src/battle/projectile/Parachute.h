#pragma once

#include "battle/projectile/ParachuteState.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

namespace Game {

// A drop that sinks at a constant speed, turning 2 degrees every frame, and tells the script once when it
// reaches the ground height. It is not snapped to the ground: the script removes or pools it on the call.
class Parachute : public Engine::Behaviour {
public:
    static constexpr float TURN_PER_FRAME = 2.0f; // degrees about its own vertical axis, per frame

    ParachuteState State = ParachuteState::DISAPPEAR;
    float DownSpeed = 0.0f; // units per second
    Engine::Vector3 Position;
    float TargetPositionY = 0.0f;
    ParachuteOnGround callback;

    // Places the drop at (x, y, z) and starts it falling towards targetPositionY.
    void Set(float downSpeed, float startPositionX, float startPositionY, float startPositionZ,
             float targetPositionY);

    void Update() override;
    // A copy falls on from where the original was (the script's handler stays with the original).
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;
};

} // namespace Game
