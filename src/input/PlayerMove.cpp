/*
 * Moves the object each frame: the input axes become a wanted velocity in a chosen horizontal
 * frame, the kept velocity eases towards it, and the position is written once, together with any
 * jump height. OnEnable records the height a jump returns to, so it has to run before Update.
 * Outside a jump the height is left as it is.
 */
#include "input/PlayerMove.h"
#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <cmath>

namespace Game {

using Engine::Input;
using Engine::KeyCode;
using Engine::Vector3;

namespace {

// The horizontal part of a direction, of length 1 (zero when it has none).
Vector3 Flat(Vector3 v) {
    // Dropping y first keeps the walk level when the basis is tilted; a basis axis pointing
    // straight up or down yields zero.
    v.y = 0.0f;
    const float length = v.magnitude();
    return length > 1e-6f ? v / length : Vector3();
}

} // namespace

void PlayerMove::OnEnable() {
    // Re-enabling in mid-jump drops the jump, and the current height becomes the ground.
    _groundHeight = transform()->position().y;
    _jumping = false;
    _verticalSpeed = 0.0f;
}

void PlayerMove::Update() {
    const float dt = Engine::Time::deltaTime();
    Engine::Transform* t = transform();

    Vector3 forward = Vector3::forward, right = Vector3::right;
    const Engine::Transform* basis = nullptr;
    if (inputForward == InputForward::Camera) {
        if (const Engine::Camera* camera = Engine::Camera::main()) basis = camera->transform();
    } else if (inputForward == InputForward::Player) {
        basis = t;
    }
    if (basis) {
        forward = Flat(basis->forward());
        right = Flat(basis->right());
    }
    Vector3 wanted = right * Input::GetAxis("Horizontal") + forward * Input::GetAxis("Vertical");
    // Only longer vectors are cut, so diagonal keys give no extra speed while a partial axis still
    // walks slowly.
    if (wanted.magnitude() > 1.0f) wanted = wanted.normalized();
    wanted = wanted * Speed;
    // The exponential keeps the easing independent of frame rate: with damping 0.5, one step of
    // 0.1 s closes about 18% of the gap, as do two of 0.05 s.
    const float k = VelocityDamping > 0.0f ? 1.0f - std::exp(-dt / VelocityDamping) : 1.0f;
    _velocity = _velocity + (wanted - _velocity) * k;

    Vector3 position = t->position() + _velocity * dt;
    if (!_jumping && Input::GetKeyDown(KeyCode::Space)) {
        _jumping = true;
        // Gravity uses this speed up in JumpTime / 2 seconds, so a jump lasts about JumpTime: 1
        // gives speed 5, a peak near 1.25 and a landing after about 1 s.
        _verticalSpeed = JumpTime * 5.0f;
    }
    if (_jumping) {
        position.y += _verticalSpeed * dt;
        _verticalSpeed -= GRAVITY * dt;
        if (position.y <= _groundHeight) {
            position.y = _groundHeight;
            _jumping = false;
            _verticalSpeed = 0.0f;
        }
    }
    t->SetPosition(position);
    // Nearly at rest the last facing is kept, as there is no clear direction to look along.
    if (RotatePlayer && _velocity.sqrMagnitude() > 1e-6f)
        t->SetRotation(Engine::Quaternion::LookRotation(Flat(_velocity)));

    if (EnterAction && Input::GetKeyDown(KeyCode::Return)) {
        // The action may replace itself; it runs from a copy.
        auto action = EnterAction;
        action();
    }
}

namespace R = Engine::Reflect;

ENGINE_DECLARE(InputForward) {
    R::Enum<InputForward>("Game.InputForward")
        .Value("Camera", InputForward::Camera)
        .Value("Player", InputForward::Player)
        .Value("World", InputForward::World);
}

ENGINE_DECLARE(PlayerMove) {
    R::Class<PlayerMove>("Game.PlayerMove")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* {
            return static_cast<Engine::GameObject*>(go)->AddComponent<PlayerMove>();
        })
        .Field<&PlayerMove::inputForward>("InputForward")
        .Authored()
        .Field<&PlayerMove::Speed>("Speed")
        .Authored()
        .Field<&PlayerMove::VelocityDamping>("VelocityDamping")
        .Authored()
        .Field<&PlayerMove::JumpTime>("JumpTime")
        .Authored()
        .Field<&PlayerMove::RotatePlayer>("RotatePlayer")
        .Authored()
        .Field<&PlayerMove::EnterAction>("EnterAction");
}

} // namespace Game
