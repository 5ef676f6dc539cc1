#pragma once

#include "engine/input/InputControlType.h"
#include "engine/math/Vector2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine {

class TwoAxisInputControl;

// One analog or button control of a device, 0 (released) to 1 (fully down). A stick direction reads its
// stick.
class InputControl {
public:
    float value() const;
    // Down at half travel or more.
    bool IsPressed() const { return value() >= 0.5f; }
    bool WasPressed() const { return IsPressed() && !(_last >= 0.5f); }
    bool WasReleased() const { return !IsPressed() && _last >= 0.5f; }

private:
    friend class InputDevice;
    float _value = 0.0f, _last = 0.0f;
    const TwoAxisInputControl* _stick = nullptr; // for a stick direction
    int _direction = 0;                          // 0 up, 1 down, 2 left, 3 right
    bool _changed = false;                       // in the device's list of controls set since its last frame
};

// A stick: a value in the unit square. A disabled stick reads zero and is not pressed, whatever feeds it.
class TwoAxisInputControl {
public:
    Vector2 Value() const { return _enabled ? Raw() : Vector2(); }
    float X() const { return Value().x; }
    float Y() const { return Value().y; }
    // Pressed while its value is not zero.
    bool IsPressed() const { return Value().sqrMagnitude() > 0.0f; }
    bool WasPressed() const { return IsPressed() && !_lastPressed; }
    bool WasReleased() const { return !IsPressed() && _lastPressed; }
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool value) { _enabled = value; }
    // What code and the input feed set; a touch control that holds a finger wins over it.
    void SetValue(Vector2 value);
    // The value along one direction, 0 to 1: 0 up, 1 down, 2 left, 3 right.
    float Direction(int direction) const;

private:
    friend class InputDevice;
    friend class TouchControl;
    Vector2 Raw() const { return _touched ? _touch : _fed; }
    Vector2 _fed, _touch;
    bool _touched = false;
    bool _enabled = true;
    bool _lastPressed = false;
};

// A controller as the input layer sees it: two sticks and numbered controls. Headless there is one device,
// the active one, fed by the input feed, the touch controls and code.
class InputDevice {
public:
    explicit InputDevice(std::string name);
    // Its direction controls point at its own sticks.
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    const std::string& name() const { return _name; }
    TwoAxisInputControl& LeftStick() { return _left; }
    TwoAxisInputControl& RightStick() { return _right; }
    const TwoAxisInputControl& LeftStick() const { return _left; }
    const TwoAxisInputControl& RightStick() const { return _right; }
    // Codes 1 to DEVICE_CONTROL_LAST; throws std::out_of_range naming another code.
    InputControl& GetControl(int code);
    InputControl& GetControl(InputControlType type) { return GetControl(static_cast<int>(type)); }
    // GetControl(code).value(): stick directions (and only they) follow the sticks; throws like GetControl.
    float ControlValue(int code);
    void SetControlValue(int code, float value);
    // Any control other than a stick direction held on the device.
    bool AnyButtonIsPressed() const;

    static InputDevice& ActiveDevice();

    // The frame loop's input sampling: what was current becomes last frame's. Only the stick directions and
    // the controls set since the last frame are touched.
    void BeginFrame();
    // Back to nothing pressed, sticks enabled.
    void Reset();

private:
    std::string _name;
    TwoAxisInputControl _left, _right;
    std::array<InputControl, DEVICE_CONTROL_LAST + 1> _controls{};
    // Codes of the plain controls set since the last BeginFrame, each once.
    std::array<std::uint16_t, DEVICE_CONTROL_LAST + 1> _changed{};
    std::size_t _changedCount = 0;
    void LinkDirections();
};

} // namespace Engine
