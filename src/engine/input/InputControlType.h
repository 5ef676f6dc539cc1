#pragma once

namespace Engine {

// The input layer's numbering of device controls: the named ones below, then further buttons and axes up to
// DEVICE_CONTROL_LAST by number. Stick directions read the stick's value; the others hold what was fed.
enum class InputControlType : int {
    None = 0,
    LeftStickUp = 1,
    LeftStickDown,
    LeftStickLeft,
    LeftStickRight,
    LeftStickButton,
    RightStickUp,
    RightStickDown,
    RightStickLeft,
    RightStickRight,
    RightStickButton,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    LeftTrigger,
    RightTrigger,
    LeftBumper,
    RightBumper,
    Action1,
    Action2,
    Action3,
    Action4,
    Start,
    Back,
    Select,
    Menu,
    Home,
};
inline constexpr int DEVICE_CONTROL_LAST = 519;

// Mouse controls for bindings, 1 to MOUSE_CONTROL_LAST.
enum class MouseControl : int {
    None = 0,
    LeftButton = 1,
    RightButton,
    MiddleButton,
    NegativeX,
    PositiveX,
    NegativeY,
    PositiveY,
    PositiveScrollWheel,
    NegativeScrollWheel,
    Button4,
    Button5,
    Button6,
    Button7,
    Button8,
    Button9,
};
inline constexpr int MOUSE_CONTROL_LAST = 15;

} // namespace Engine
