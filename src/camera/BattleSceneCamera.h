#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Camera;
}

namespace Game {

// Draws the touch controls over the battle view while the battle scene lives: the input manager's touch
// camera joins the main camera's overlay stack when this is created and leaves it when this is destroyed.
class BattleSceneCamera : public Engine::Behaviour {
public:
    void Awake() override;
    void OnDestroy() override;

private:
    // The main camera whose stack got the touch camera, so the same one gives it back.
    Engine::Ref<Engine::Camera> _stackedOn;
};

} // namespace Game
