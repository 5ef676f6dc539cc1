/*
 * Polls keys and mouse each frame and moves the transform directly, without easing. The step is
 * taken along the facing from before this frame's turn.
 */
#include "input/PlayerMovement.h"
#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Game {

using Engine::Input;
using Engine::KeyCode;
using Engine::Vector3;

void PlayerMovement::Update() {
    const float step = movementSpeed * Engine::Time::deltaTime();
    Engine::Transform* t = transform();
    float ahead = 0.0f, left = 0.0f;
    // Opposite keys cancel to zero.
    if (Input::GetKey(KeyCode::W)) ahead += 1.0f;
    if (Input::GetKey(KeyCode::S)) ahead -= 1.0f;
    if (Input::GetKey(KeyCode::A)) left += 1.0f;
    if (Input::GetKey(KeyCode::D)) left -= 1.0f;
    // The forward axis is not flattened, so a tilted object also climbs or sinks; left is the
    // negated right axis.
    t->SetPosition(t->position() + t->forward() * (ahead * step) - t->right() * (left * step));
    // The axis value is not scaled by frame time: a value of 2 at the default speed turns 10
    // degrees.
    t->Rotate(Vector3::up, Input::GetAxis("Mouse X") * lookatspeed, Engine::Space::World);
}

namespace R = Engine::Reflect;

ENGINE_DECLARE(PlayerMovement) {
    R::Class<PlayerMovement>("Game.PlayerMovement")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* {
            return static_cast<Engine::GameObject*>(go)->AddComponent<PlayerMovement>();
        })
        .Field<&PlayerMovement::movementSpeed>("movementSpeed")
        .Authored()
        .Field<&PlayerMovement::lookatspeed>("lookatspeed")
        .Authored();
}

} // namespace Game
