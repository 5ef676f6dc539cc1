#include "engine/input/InputDevice.h"
#include "engine/math/Mathf.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

void TwoAxisInputControl::SetValue(Vector2 value) {
    _fed = Vector2(Mathf::Clamp(value.x, -1.0f, 1.0f), Mathf::Clamp(value.y, -1.0f, 1.0f));
}

InputControl& InputDevice::GetControl(int code) {
    if (code < 1 || code > DEVICE_CONTROL_LAST)
        throw std::out_of_range(fmt::format("InputDevice '{}': control code must be 1 to {}, got {}", _name,
                                            DEVICE_CONTROL_LAST, code));
    return _controls[static_cast<std::size_t>(code)];
}

float InputDevice::ControlValue(int code) {
    InputControl& control = GetControl(code);
    const Vector2 l = _left.Value(), r = _right.Value();
    switch (static_cast<InputControlType>(code)) {
    case InputControlType::LeftStickUp:
        return std::max(0.0f, l.y);
    case InputControlType::LeftStickDown:
        return std::max(0.0f, -l.y);
    case InputControlType::LeftStickLeft:
        return std::max(0.0f, -l.x);
    case InputControlType::LeftStickRight:
        return std::max(0.0f, l.x);
    case InputControlType::RightStickUp:
        return std::max(0.0f, r.y);
    case InputControlType::RightStickDown:
        return std::max(0.0f, -r.y);
    case InputControlType::RightStickLeft:
        return std::max(0.0f, -r.x);
    case InputControlType::RightStickRight:
        return std::max(0.0f, r.x);
    default:
        return control.value();
    }
}

void InputDevice::SetControlValue(int code, float value) {
    GetControl(code)._value = Mathf::Clamp01(value);
}

bool InputDevice::AnyButtonIsPressed() const {
    return std::any_of(_controls.begin(), _controls.end(),
                       [](const InputControl& c) { return c.IsPressed(); });
}

InputDevice& InputDevice::ActiveDevice() {
    static InputDevice device("Headless Controller");
    return device;
}

void InputDevice::BeginFrame() {
    for (InputControl& c : _controls)
        c._last = c._value;
    _left._lastPressed = _left.IsPressed();
    _right._lastPressed = _right.IsPressed();
}

void InputDevice::Reset() {
    _left = TwoAxisInputControl();
    _right = TwoAxisInputControl();
    _controls.fill(InputControl());
}

} // namespace Engine
