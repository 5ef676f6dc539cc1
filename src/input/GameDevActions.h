#pragma once

#include "engine/input/PlayerActionSet.h"

namespace Game {

// An action set whose one action, "ControllerDetector", is bound to every control of every device: it
// tells which kind of device was used last.
class GameDevActions : public Engine::PlayerActionSet {
public:
    GameDevActions();

    // Declared for the action set's layout and never created.
    Engine::PlayerAction* Up = nullptr;
    Engine::PlayerAction* Down = nullptr;
    Engine::PlayerAction* Left = nullptr;
    Engine::PlayerAction* Right = nullptr;
    // The two-axis action over the four above; the input layer has no such type, and it is never made.
    Engine::PlayerAction* Move = nullptr;

    Engine::PlayerAction& ControllerDetector;
};

} // namespace Game
