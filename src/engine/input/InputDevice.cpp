/*
 * Holds the state of a virtual controller: two sticks fed as vectors and a table of numbered
 * controls fed as single values. The eight stick-direction controls store nothing useful
 * themselves and are computed from their stick when read. Feeding any other control notes its code
 * in a changed list, which BeginFrame walks to turn current values into last ones, so BeginFrame
 * has to run before a frame's new values are set. The declarations at the end expose the one
 * shared device to scripts.
 */
#include "engine/input/InputDevice.h"
#include "engine/math/Mathf.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

void TwoAxisInputControl::SetValue(Vector2 value) {
    // Each axis is clamped on its own, not the length: (2, -0.5) becomes (1, -0.5), and (1, 1)
    // stays as it is.
    _fed = Vector2(Mathf::Clamp(value.x, -1.0f, 1.0f), Mathf::Clamp(value.y, -1.0f, 1.0f));
}

InputControl& InputDevice::GetControl(int code) {
    if (code < 1 || code > DEVICE_CONTROL_LAST)
        throw std::out_of_range(fmt::format("InputDevice '{}': control code must be 1 to {}, got {}", _name,
                                            DEVICE_CONTROL_LAST, code));
    return _controls[static_cast<std::size_t>(code)];
}

float InputDevice::ControlValue(int code) {
    return GetControl(code).value();
}

float TwoAxisInputControl::Direction(int direction) const {
    const Vector2 v = Value();
    // The order up, down, left, right matches the enum's order of stick directions. For v = (-0.5,
    // 0.2) up reads 0.2, left reads 0.5, and down and right read 0 because negative amounts are
    // cut off.
    const float along[4] = {v.y, -v.y, -v.x, v.x};
    return std::max(0.0f, along[direction & 3]);
}

float InputControl::value() const {
    return _stick ? _stick->Direction(_direction) : _value;
}

InputDevice::InputDevice(std::string name) : _name(std::move(name)) {
    LinkDirections();
}

void InputDevice::LinkDirections() {
    const InputControlType firsts[2] = {InputControlType::LeftStickUp, InputControlType::RightStickUp};
    const TwoAxisInputControl* sticks[2] = {&_left, &_right};
    for (int s = 0; s < 2; ++s)
        for (int d = 0; d < 4; ++d) {
            // Relies on the four directions of a stick having consecutive codes: RightStickUp is
            // 6, so d = 2 gives 8, RightStickLeft. The link points at this device's own stick
            // member.
            InputControl& c = _controls[static_cast<std::size_t>(static_cast<int>(firsts[s]) + d)];
            c._stick = sticks[s];
            c._direction = d;
        }
}

void InputDevice::SetControlValue(int code, float value) {
    InputControl& c = GetControl(code);
    c._value = Mathf::Clamp01(value);
    // The flag lets a control enter the list once per frame however often it is set, which bounds
    // the list by the number of controls. Stick directions stay out, since value() ignores what is
    // stored in them.
    if (!c._changed && !c._stick) {
        c._changed = true;
        _changed[_changedCount++] = static_cast<std::uint16_t>(code);
    }
}

bool InputDevice::AnyButtonIsPressed() const {
    // Stick directions are skipped, so pushing a stick does not count as a button; the stick
    // buttons do count.
    return std::any_of(_controls.begin(), _controls.end(),
                       [](const InputControl& c) { return !c._stick && c.IsPressed(); });
}

InputDevice& InputDevice::ActiveDevice() {
    // Built on the first call and kept until the process exits, which is what lets script handles
    // point into it without owning it.
    static InputDevice device("Headless Controller");
    return device;
}

void InputDevice::BeginFrame() {
    // A control nobody set since the last frame already has its value as its last one.
    for (std::size_t i = 0; i < _changedCount; ++i) {
        InputControl& c = _controls[_changed[i]];
        c._last = c._value;
        c._changed = false;
    }
    _changedCount = 0;
    // The stick directions are never in the changed list, so all eight take their last value from
    // the stick here.
    for (const InputControlType first : {InputControlType::LeftStickUp, InputControlType::RightStickUp})
        for (int d = 0; d < 4; ++d) {
            InputControl& c = _controls[static_cast<std::size_t>(static_cast<int>(first) + d)];
            c._last = c.value();
        }
    _left._lastPressed = _left.IsPressed();
    _right._lastPressed = _right.IsPressed();
}

void InputDevice::Reset() {
    _left = TwoAxisInputControl();
    _right = TwoAxisInputControl();
    // This also wipes the stick links and the changed flags, so the count must return to zero and
    // LinkDirections must run again. The sticks are assigned in place and keep their addresses.
    _controls.fill(InputControl());
    _changedCount = 0;
    LinkDirections();
}

} // namespace Engine

#include "engine/reflect/Declare.h"

#include <memory>

namespace Engine {
namespace R = Reflect;

namespace {
// The device lives for the process and its controls with it: scripts get handles that own nothing.
template <class T> std::shared_ptr<T> Unowned(const T& item) {
    // Aliasing an empty shared_ptr gives a non-null pointer with no owner, so dropping the last
    // handle deletes nothing.
    return std::shared_ptr<T>(std::shared_ptr<T>(), const_cast<T*>(&item));
}
} // namespace

ENGINE_DECLARE(InputControlType) {
    using C = InputControlType;
    // Names codes 0 to 27; the higher ones, up to 519, have no name and are reached by number
    // through GetControl.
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
        .Property<&C::value>("value")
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
        .Property<&S::Enabled, &S::SetEnabled>("Enabled")
        .Method<&S::SetEnabled>("SetEnabled", {"on"})
        // Clamped to [-1, 1]; a touch control holding a finger wins over it.
        .Method<&S::SetValue>("SetValue", {"value"});
}

ENGINE_DECLARE(InputDevice) {
    using D = InputDevice;
    // A bad code passed to GetControl throws std::out_of_range from the device before any handle
    // is made.
    R::Record<D>("Engine.InputDevice")
        .NoFactory()
        .Property("Name", [](const D& d) { return d.name(); })
        .Property("LeftStick", [](const D& d) { return Unowned(d.LeftStick()); })
        .Property("RightStick", [](const D& d) { return Unowned(d.RightStick()); })
        .Property<&D::AnyButtonIsPressed>("AnyButtonIsPressed")
        // By code, 1 to 519 (InputControlType names the first ones).
        .Method("GetControl", [](D& d, int code) { return Unowned(d.GetControl(code)); }, {"code"})
        .StaticProperty("ActiveDevice", [] { return Unowned(InputDevice::ActiveDevice()); });
}

} // namespace Engine
