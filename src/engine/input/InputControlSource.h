#pragma once

#include "engine/scene/Behaviour.h"

#include <memory>

namespace Engine {

// A control as the input layer reads it, whatever stands behind it: a script table implements it by
// holding the four states as boolean fields and a ClearInputState function.
class IInputControl {
public:
    virtual ~IInputControl() = default;
    virtual bool HasChanged() = 0;
    virtual bool IsPressed() = 0;
    virtual bool WasPressed() = 0;
    virtual bool WasReleased() = 0;
    // Forget what is held, so nothing stays stuck (focus loss, the reader going away).
    virtual void ClearInputState() = 0;
};

// Drives one control of the active device from a control whose state something else supplies (a script's
// on-screen button, say), so actions bound to that device control see it. Read once a frame in Update;
// actions take the new value at the next input sampling. Disabling, destroying or losing focus lets go
// of the device control and clears the source.
class InputControlSource : public Behaviour {
public:
    std::shared_ptr<IInputControl> source;
    // The device control code, 1 to DEVICE_CONTROL_LAST (InputControlType numbering).
    int control = 0;
    // Whether the device control is held by this component now.
    bool holding() const { return _holding; }

    void Update() override;
    void OnDisable() override;
    void OnApplicationFocus(bool hasFocus) override;
    // The control the host gave it is shared with the copy.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        source = static_cast<const InputControlSource&>(original).source;
    }

private:
    void Release();
    bool _holding = false;
    int _held = 0; // the code set while holding, so a changed `control` still releases the old one
};

} // namespace Engine
