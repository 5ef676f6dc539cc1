#include "camera/BattleSceneCamera.h"

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "input/InputManager.h"
#include "shell/Managers.h"

namespace Game {

namespace {

Engine::Camera* TouchCamera() {
    InputManager* input = Managers::InputManager.get();
    return input ? input->TouchCamera.get() : nullptr;
}

} // namespace

void BattleSceneCamera::Awake() {
    Engine::Camera* touch = TouchCamera();
    Engine::Camera* main = Engine::Camera::main();
    if (!touch || !main || touch == main) return;
    // Only a base camera keeps a stack, and only an overlay camera goes on one.
    if (touch->renderType != Engine::CameraRenderType::Overlay ||
        main->renderType != Engine::CameraRenderType::Base) {
        Engine::Debug::LogWarning("BattleSceneCamera: the touch camera '" + touch->name() +
                                  "' is not an overlay camera or the main camera is not a base camera; the "
                                  "touch controls are not stacked");
        return;
    }
    main->AddToStack(touch);
    _stackedOn = main;
}

void BattleSceneCamera::OnDestroy() {
    Engine::Camera* touch = TouchCamera();
    if (!touch) return;
    if (Engine::Camera* main = Engine::Camera::main()) main->RemoveFromStack(touch);
    // The camera it joined may no longer be the main one.
    if (_stackedOn != nullptr) _stackedOn->RemoveFromStack(touch);
    _stackedOn = nullptr;
}

} // namespace Game
