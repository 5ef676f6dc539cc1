#pragma once

#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <functional>

namespace Game {

// What PlayerMove's keyboard axes are relative to.
enum class InputForward { Camera, Player, World };

// Development mover: walks in the horizontal plane with the keyboard axes, turns to face its motion,
// jumps on Space and calls EnterAction on Enter.
class PlayerMove : public Engine::Behaviour {
public:
    // Relative to the main camera (the world when there is none), the object itself, or the world.
    InputForward inputForward = InputForward::Camera;
    // Top speed in units per second.
    float Speed = 5.0f;
    // Seconds the velocity takes to close about two thirds of the gap to the wanted one; 0: at once.
    float VelocityDamping = 0.5f;
    // The jump's upward speed is JumpTime * 5 units per second.
    float JumpTime = 1.0f;
    bool RotatePlayer = true;
    std::function<void()> EnterAction;

    static constexpr float GRAVITY = 10.0f;

    const Engine::Vector3& velocity() const { return _velocity; }
    bool jumping() const { return _jumping; }

    void OnEnable() override;
    void Update() override;
    // A copy moves on as the original did, with its enter action.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap&) override {
        const auto& o = static_cast<const PlayerMove&>(original);
        EnterAction = o.EnterAction;
        _velocity = o._velocity;
        _verticalSpeed = o._verticalSpeed;
        _groundHeight = o._groundHeight;
        _jumping = o._jumping;
    }

private:
    Engine::Vector3 _velocity;
    float _verticalSpeed = 0.0f;
    float _groundHeight = 0.0f;
    bool _jumping = false;
};

} // namespace Game
