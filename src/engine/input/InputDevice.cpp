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

#include "engine/reflect/Declare.h"

#include <memory>

namespace Engine {
namespace R = Reflect;

namespace {
// The device lives for the process and its controls with it: scripts get handles that own nothing.
template <class T> std::shared_ptr<T> Unowned(const T& item) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), const_cast<T*>(&item));
}
} // namespace

ENGINE_DECLARE(InputControlType) {
    using C = InputControlType;
    R::Enum<C>("Engine.InputControlType")
        .Value("None", C::None)
        .Value("LeftStickUp", C::LeftStickUp)
        .Value("LeftStickDown", C::LeftStickDown)
        .Value("LeftStickLeft", C::LeftStickLeft)
        .Value("LeftStickRight", C::LeftStickRight)
        .Value("LeftStickButton", C::LeftStickButton)
        .Value("RightStickUp", C::RightStickUp)
        .Value("RightStickDown", C::RightStickDown)
        .Value("RightStickLeft", C::RightStickLeft)
        .Value("RightStickRight", C::RightStickRight)
        .Value("RightStickButton", C::RightStickButton)
        .Value("DPadUp", C::DPadUp)
        .Value("DPadDown", C::DPadDown)
        .Value("DPadLeft", C::DPadLeft)
        .Value("DPadRight", C::DPadRight)
        .Value("LeftTrigger", C::LeftTrigger)
        .Value("RightTrigger", C::RightTrigger)
        .Value("LeftBumper", C::LeftBumper)
        .Value("RightBumper", C::RightBumper)
        .Value("Action1", C::Action1)
        .Value("Action2", C::Action2)
        .Value("Action3", C::Action3)
        .Value("Action4", C::Action4)
        .Value("Start", C::Start)
        .Value("Back", C::Back)
        .Value("Select", C::Select)
        .Value("Menu", C::Menu)
        .Value("Home", C::Home);
}

ENGINE_DECLARE(InputControl) {
    using C = InputControl;
    R::Record<C>("Engine.InputControl")
        .NoFactory()
        .Property<&C::value>("Value")
        .Property<&C::IsPressed>("IsPressed")
        .Property<&C::WasPressed>("WasPressed")
        .Property<&C::WasReleased>("WasReleased");
}

ENGINE_DECLARE(TwoAxisInputControl) {
    using S = TwoAxisInputControl;
    R::Record<S>("Engine.TwoAxisInputControl")
        .NoFactory()
        .Property<&S::Value>("Value")
        .Property<&S::X>("X")
        .Property<&S::Y>("Y")
        .Property<&S::IsPressed>("IsPressed")
        .Property<&S::WasPressed>("WasPressed")
        .Property<&S::WasReleased>("WasReleased")
        // A disabled stick reads zero whatever feeds it.
        .Property<&S::Enabled, &S::SetEnabled>("Enabled");
}

ENGINE_DECLARE(InputDevice) {
    using D = InputDevice;
    R::Record<D>("Engine.InputDevice")
        .NoFactory()
        .Property("Name", [](const D& d) { return d.name(); })
        .Property("LeftStick", [](const D& d) { return Unowned(d.LeftStick()); })
        .Property("RightStick", [](const D& d) { return Unowned(d.RightStick()); })
        .Property<&D::AnyButtonIsPressed>("AnyButtonIsPressed")
        .Method("GetControl", [](D& d, InputControlType type) { return Unowned(d.GetControl(type)); },
                {"controlType"})
        // Stick directions read the stick; the other controls what was fed.
        .Method("GetControlValue",
                [](D& d, InputControlType type) { return d.ControlValue(static_cast<int>(type)); },
                {"controlType"})
        .StaticProperty("ActiveDevice", [] { return Unowned(InputDevice::ActiveDevice()); });
}

} // namespace Engine
