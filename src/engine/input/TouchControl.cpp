/*
 * Lets fingers on the screen drive the sticks of the active input device. Enabled controls sit in
 * a shared list, and at each sampling every one either follows the finger it holds or looks for a
 * new one inside its area. The derived class turns the finger into a vector, which the base class
 * writes into the target stick until the finger lifts. Enabled managers can veto all of this,
 * which makes the controls let go. The declarations at the end expose the components to
 * reflection.
 */
#include "engine/input/TouchControl.h"
#include "engine/app/Screen.h"
#include "engine/input/InputDevice.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <algorithm>

namespace Engine {

namespace {

// Plain pointers without ownership, in the order the controls were enabled. Where areas overlap,
// that order decides who gets a finger, since an earlier control has already captured it when a
// later one looks.
std::vector<TouchControl*>& Controls() {
    static std::vector<TouchControl*> controls;
    return controls;
}

std::vector<const TouchManager*>& EnabledManagers() {
    static std::vector<const TouchManager*> managers;
    return managers;
}

bool Held(int finger, const TouchControl* except) {
    for (const TouchControl* c : Controls())
        if (c != except && c->capturedFinger() == finger) return true;
    return false;
}

} // namespace

TouchControl::~TouchControl() {
    // Erasing a pointer that is not in the list does nothing, so it does not matter whether
    // OnDisable ran before.
    std::erase(Controls(), this);
}

Rect TouchControl::ActiveAreaPixels() const {
    if (areaUnitType == TouchUnitType::Pixels) return activeArea;
    // One percent of the screen in pixels. At 1920 by 1080 these are 19.2 and 10.8, so the default
    // 50 by 50 area covers 960 by 540 pixels.
    const float w = static_cast<float>(Screen::width()) / 100.0f,
                h = static_cast<float>(Screen::height()) / 100.0f;
    return Rect(activeArea.x * w, activeArea.y * h, activeArea.width * w, activeArea.height * h);
}

// Looks the device up on each call instead of storing a pointer. Callers must test for null: a
// control without a target still captures a finger but writes no stick.
TwoAxisInputControl* TouchControl::Stick() const {
    switch (target) {
    case TouchControlTarget::LeftStick:
        return &InputDevice::ActiveDevice().LeftStick();
    case TouchControlTarget::RightStick:
        return &InputDevice::ActiveDevice().RightStick();
    case TouchControlTarget::None:
        break;
    }
    return nullptr;
}

void TouchControl::OnEnable() {
    auto& controls = Controls();
    // A second entry would make the control process the same touches twice per sampling.
    if (std::find(controls.begin(), controls.end(), this) == controls.end()) controls.push_back(this);
}

void TouchControl::OnDisable() {
    // Once off the list the control is no longer processed, so the stick would keep its last touch
    // value if it were not cleared here.
    Release();
    std::erase(Controls(), this);
}

void TouchControl::Release() {
    // A control that holds no finger must leave the stick alone, because another control with the
    // same target may be driving it.
    if (_finger < 0) return;
    _finger = -1;
    if (TwoAxisInputControl* stick = Stick()) {
        stick->_touched = false;
        stick->_touch = Vector2();
    }
}

void TouchControl::Process(const std::vector<Touch>& touches) {
    if (_finger >= 0) {
        const auto it = std::find_if(touches.begin(), touches.end(),
                                     [&](const Touch& t) { return t.fingerId == _finger; });
        // A finger missing from the list counts as lifted, so a touch whose end was not reported
        // cannot hold the stick.
        if (it == touches.end() || it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) {
            Release();
            return;
        }
        // Runs even without a target stick, so a dragged origin keeps following the finger.
        const Vector2 value = Move(*it);
        if (TwoAxisInputControl* stick = Stick()) {
            stick->_touched = true;
            stick->_touch = value;
        }
        return;
    }
    const Rect area = ActiveAreaPixels();
    // Only a touch that begins inside the area is taken; a finger that slides in from outside is
    // ignored. The first match wins.
    for (const Touch& t : touches)
        if (t.phase == TouchPhase::Began && area.Contains(t.position) && !Held(t.fingerId, this)) {
            _finger = t.fingerId;
            // Begin has to precede Move: the virtual stick measures from the origin that Begin
            // sets, so its first value is zero.
            Begin(t);
            if (TwoAxisInputControl* stick = Stick()) {
                stick->_touched = true;
                stick->_touch = Move(t);
            }
            return;
        }
}

void TouchControl::ProcessAll(const std::vector<Touch>& touches) {
    // Letting go, rather than just skipping the controls, returns held sticks to zero. Repeating
    // it at each sampling is harmless, as Release returns at once when no finger is held.
    if (!TouchManager::ControlsEnabled()) {
        for (TouchControl* c : Controls())
            c->Release();
        return;
    }
    for (TouchControl* c : Controls())
        c->Process(touches);
}

Vector2 TouchStickControl::Move(const Touch& touch) {
    Vector2 offset = touch.position - _origin;
    // The lower bound keeps a zero or negative knobRange from causing a division by zero.
    const float range = std::max(knobRange, 1e-3f);
    const float length = offset.magnitude();
    if (length > range) {
        // Needs the full offset, so it must come before the shortening below. With range 50,
        // origin x 100 and a finger at x 200, the offset is 100, the origin moves to 150 and the
        // result is 1.
        if (allowDragging) _origin = touch.position - offset * (range / length);
        offset = offset * (range / length);
    }
    return offset / range;
}

Vector2 TouchTrackControl::Move(const Touch& touch) {
    return Vector2(std::clamp(touch.deltaPosition.x * scale, -1.0f, 1.0f),
                   std::clamp(touch.deltaPosition.y * scale, -1.0f, 1.0f));
}

TouchManager::~TouchManager() {
    std::erase(EnabledManagers(), this);
}

void TouchManager::OnEnable() {
    auto& m = EnabledManagers();
    if (std::find(m.begin(), m.end(), this) == m.end()) m.push_back(this);
}

void TouchManager::OnDisable() {
    std::erase(EnabledManagers(), this);
}

// One enabled manager with its flag off is enough to stop the controls. Without any enabled
// manager they work.
bool TouchManager::ControlsEnabled() {
    for (const TouchManager* manager : EnabledManagers())
        if (!manager->controlsEnabled) return false;
    return true;
}

void InputLayerManager::OnApplicationFocus(bool hasFocus) {
    if (hasFocus || !resetOnFocusLost) return;
    InputDevice& device = InputDevice::ActiveDevice();
    // Saved around the reset so that a stick the game has switched off stays off, whatever Reset
    // does to the flag.
    const bool left = device.LeftStick().Enabled(), right = device.RightStick().Enabled();
    device.Reset();
    device.LeftStick().SetEnabled(left);
    device.RightStick().SetEnabled(right);
}

namespace R = Reflect;

ENGINE_DECLARE(TouchUnitType) {
    R::Enum<TouchUnitType>("Engine.TouchUnitType")
        .Value("Pixels", TouchUnitType::Pixels)
        .Value("Percent", TouchUnitType::Percent);
}

ENGINE_DECLARE(TouchControlTarget) {
    R::Enum<TouchControlTarget>("Engine.TouchControlTarget")
        .Value("None", TouchControlTarget::None)
        .Value("LeftStick", TouchControlTarget::LeftStick)
        .Value("RightStick", TouchControlTarget::RightStick);
}

// Has no factory because the class is abstract: Begin and Move are left to the derived controls.
// The last two properties have no setter and are read-only.
ENGINE_DECLARE(TouchControl) {
    DeclareComponent<TouchControl>("Engine.TouchControl")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .NoFactory()
        .Field<&TouchControl::activeArea>("activeArea")
        .Authored()
        .Field<&TouchControl::areaUnitType>("areaUnitType")
        .Authored()
        .Field<&TouchControl::target>("target")
        .Authored()
        .Property<&TouchControl::ActiveAreaPixels>("activeAreaPixels")
        .Property<&TouchControl::capturedFinger>("capturedFinger");
}

ENGINE_DECLARE(TouchStickControl) {
    DeclareComponent<TouchStickControl>("Engine.TouchStickControl")
        .Base<TouchControl>()
        .Field<&TouchStickControl::knobRange>("knobRange")
        .Authored()
        .Field<&TouchStickControl::allowDragging>("allowDragging")
        .Authored()
        .Property<&TouchStickControl::origin>("origin");
}

ENGINE_DECLARE(TouchTrackControl) {
    DeclareComponent<TouchTrackControl>("Engine.TouchTrackControl")
        .Base<TouchControl>()
        .Field<&TouchTrackControl::scale>("scale")
        .Authored();
}

// ControlsActive is the combined answer of all enabled managers, whereas controlsEnabled is the
// flag of this one.
ENGINE_DECLARE(TouchManager) {
    DeclareComponent<TouchManager>("Engine.TouchManager")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&TouchManager::controlsEnabled>("controlsEnabled")
        .Authored()
        .StaticProperty<&TouchManager::ControlsEnabled>("ControlsActive");
}

ENGINE_DECLARE(InputLayerManager) {
    DeclareComponent<InputLayerManager>("Engine.InputLayerManager")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&InputLayerManager::resetOnFocusLost>("resetOnFocusLost")
        .Authored()
        // The input layer's own entry to the device (InputDevice.ActiveDevice is the same one).
        .StaticProperty("ActiveDevice", [] {
            InputDevice& device = InputDevice::ActiveDevice();
            // Shares no ownership: built from an empty pointer, it refers to the device but will
            // never delete it.
            return std::shared_ptr<InputDevice>(std::shared_ptr<InputDevice>(), &device);
        });
}

} // namespace Engine
