#include "battle/projectile/Parachute.h"

#include "engine/loop/Time.h"
#include "engine/scene/Transform.h"

namespace Game {

void Parachute::Set(float downSpeed, float startPositionX, float startPositionY, float startPositionZ,
                    float targetPositionY) {
    DownSpeed = downSpeed;
    Position = Engine::Vector3(startPositionX, startPositionY, startPositionZ);
    transform()->SetPosition(Position);
    TargetPositionY = targetPositionY;
    State = ParachuteState::FALLING;
}

void Parachute::Update() {
    if (State != ParachuteState::FALLING) return;
    Position.y -= DownSpeed * Engine::Time::deltaTime();
    Engine::Transform* t = transform();
    t->SetPosition(Position);
    t->Rotate(Engine::Vector3::up, TURN_PER_FRAME, Engine::Space::Self);
    if (Position.y > TargetPositionY) return;
    State = ParachuteState::DISAPPEAR;
    // The handler may destroy or pool this drop, or set a new handler: it runs from its own copy, and
    // nothing of this object is touched after it.
    if (callback) {
        const ParachuteOnGround onGround = callback;
        onGround();
    }
}

void Parachute::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    const auto& o = static_cast<const Parachute&>(original);
    State = o.State;
    DownSpeed = o.DownSpeed;
    Position = o.Position;
    TargetPositionY = o.TargetPositionY;
}

} // namespace Game
