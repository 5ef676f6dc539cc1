/*
 * Each Update copies the pressed state of a supplied control onto one control of the active
 * device. Release undoes that when the source goes away, the component is disabled or focus is
 * lost, using the remembered code rather than the current one.
 */
#include "engine/input/InputControlSource.h"
#include "engine/core/Ref.h"
#include "engine/input/InputDevice.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Engine {

void InputControlSource::Update() {
    if (!source) {
        Release();
        return;
    }
    if (control < 1 || control > DEVICE_CONTROL_LAST)
        throw std::out_of_range(fmt::format("InputControlSource '{}': control must be 1 to {}, got {}",
                                            name(), DEVICE_CONTROL_LAST, control));
    // Reading a script's control may run its code, which may replace the source or destroy this component.
    const std::shared_ptr<IInputControl> reading = source;
    const Ref<InputControlSource> self(this);
    const bool pressed = reading->IsPressed();
    // self is tested first, because members may be gone after the read. If the read disabled the
    // component, writing now would press the control again.
    if (!self || !isActiveAndEnabled()) return;
    // Changing control from 20 to 21 while holding zeroes 20 before 21 is written.
    if (_holding && _held != control) Release();
    InputDevice::ActiveDevice().SetControlValue(control, pressed ? 1.0f : 0.0f);
    _holding = pressed;
    _held = control;
}

void InputControlSource::Release() {
    if (_holding) InputDevice::ActiveDevice().SetControlValue(_held, 0.0f);
    _holding = false;
}

void InputControlSource::OnDisable() {
    Release();
    // The local copy keeps the source alive even if clearing it replaces the field.
    if (const std::shared_ptr<IInputControl> s = source) s->ClearInputState();
}

void InputControlSource::OnApplicationFocus(bool hasFocus) {
    if (hasFocus) return;
    Release();
    if (const std::shared_ptr<IInputControl> s = source) s->ClearInputState();
}

ENGINE_DECLARE(InputControlSource) {
    DeclareComponent<InputControlSource>("Engine.InputControlSource")
        .Base<Behaviour>()
        .Field<&InputControlSource::source>("source")
        .Field<&InputControlSource::control>("control")
        .Authored()
        .Property<&InputControlSource::holding>("holding");
}

} // namespace Engine
