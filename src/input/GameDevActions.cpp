/*
 * Creates the set's single action and binds it to whole ranges of controller controls, mouse
 * controls and keys.
 */
#include "input/GameDevActions.h"
#include "engine/input/InputControlType.h"
#include "engine/input/KeyCode.h"

namespace Game {

namespace {

Engine::PlayerAction& MakeDetector(Engine::PlayerActionSet& set) {
    Engine::PlayerAction& action = set.CreatePlayerAction("ControllerDetector");
    for (int code = 1; code <= Engine::DEVICE_CONTROL_LAST; ++code)
        action.AddDefaultBindingControl(code);
    for (int code = 1; code <= Engine::MOUSE_CONTROL_LAST; ++code)
        action.AddDefaultBinding(static_cast<Engine::MouseControl>(code));
    // Codes without a matching key map to None and get no binding.
    for (int code = 1; code <= Engine::LAYER_KEY_LAST; ++code)
        if (Engine::KeyCode key = Engine::KeyCodeFromLayerKey(code); key != Engine::KeyCode::None)
            action.AddDefaultBinding(Engine::KeyCombo{key});
    return action;
}

} // namespace

// The base set is constructed before this member, so the helper can already create the action on
// it.
GameDevActions::GameDevActions() : ControllerDetector(MakeDetector(*this)) {}

} // namespace Game
