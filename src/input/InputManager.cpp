/*
 * Places, shows and hides two on-screen touch controls and registers the class with the reflection
 * system. Placing a control also enables or disables the matching stick of the active device,
 * while the two SetActive methods touch just the control's object. Start looks up the two managers
 * on the same object, and CopyUnauthored carries those handles to a copy. The control handles may
 * be empty: placing then throws, showing or hiding does nothing.
 */
#include "input/InputManager.h"
#include "engine/input/InputDevice.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Game {

namespace {

// An empty handle is left alone, so ref.get() is asked for a target just when there is one.
template <class T> void Remap(Engine::Ref<T>& ref, const Engine::ObjectRemap& remap) {
    if (ref) ref = remap.MapAs(ref.get());
}

// Takes a plain pointer so that one check serves both control types. The callers run it first, so
// a missing control is reported before a stick is switched.
void Require(const void* control, const InputManager& manager, const char* operation, const char* field) {
    if (!control)
        throw std::runtime_error(
            fmt::format("InputManager.{} on '{}': no {} control", operation, manager.name(), field));
}

} // namespace

void InputManager::Start() {
    InputLayerManager = GetComponent<Engine::InputLayerManager>();
    TouchManager = GetComponent<Engine::TouchManager>();
    // The stick stays where it was placed instead of following the finger.
    if (Joystick) Joystick->allowDragging = false;
}

void InputManager::SetJoystick(bool active, float x, float y, float w, float h) {
    Require(Joystick.get(), *this, "SetJoystick", "Joystick");
    Engine::InputDevice::ActiveDevice().LeftStick().SetEnabled(active);
    Joystick->areaUnitType = Engine::TouchUnitType::Pixels;
    Joystick->activeArea = Engine::Rect(x, y, w, h);
    // Activation comes last here, so nothing after it depends on the Joystick handle still being
    // set.
    SetJoystickActive(active);
}

void InputManager::SetTrack(bool active, float x, float y, float w, float h) {
    Require(Track.get(), *this, "SetTrack", "Track");
    Engine::InputDevice::ActiveDevice().RightStick().SetEnabled(active);
    // Shown first, then placed; activation runs the control's hooks, so the handle is checked again.
    SetTrackActive(active);
    if (!Track) return;
    Track->areaUnitType = Engine::TouchUnitType::Pixels;
    Track->activeArea = Engine::Rect(x, y, w, h);
}

void InputManager::SetJoystickActive(bool active) {
    if (Joystick) Joystick->gameObject()->SetActive(active);
}

void InputManager::SetTrackActive(bool active) {
    if (Track) Track->gameObject()->SetActive(active);
}

// The original's handles are copied first and then passed through the remap in place; in the other
// order the remap would work on the copy's old values. The three authored handles are not handled
// here.
void InputManager::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    const auto& o = static_cast<const InputManager&>(original);
    InputLayerManager = o.InputLayerManager;
    TouchManager = o.TouchManager;
    Remap(InputLayerManager, remap);
    Remap(TouchManager, remap);
}

namespace R = Engine::Reflect;

// Authored marks the field named just before it. The two fields without the mark are the ones
// Start fills and CopyUnauthored carries, so a new unmarked field has to be considered there too.
ENGINE_DECLARE(InputManager) {
    using M = InputManager;
    R::Class<M>("Game.InputManager")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* { return static_cast<Engine::GameObject*>(go)->AddComponent<M>(); })
        .Field<&M::InputLayerManager>("InputLayerManager")
        .Field<&M::TouchManager>("TouchManager")
        .Field<&M::TouchCamera>("TouchCamera")
        .Authored()
        .Field<&M::Joystick>("Joystick")
        .Authored()
        .Field<&M::Track>("Track")
        .Authored()
        .Method<&M::SetJoystick>("SetJoystick", {"active", "x", "y", "w", "h"})
        .Method<&M::SetTrack>("SetTrack", {"active", "x", "y", "w", "h"})
        .Method<&M::SetJoystickActive>("SetJoystickActive", {"active"})
        .Method<&M::SetTrackActive>("SetTrackActive", {"active"});
}

} // namespace Game
