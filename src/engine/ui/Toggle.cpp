#include "engine/ui/Toggle.h"

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

namespace Engine {

void Toggle::SetIsOn(bool on) {
    if (on == _isOn) return;
    _isOn = on;
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
    if (type != EventTriggerType::PointerClick || data.button != PointerButton::Left || !IsInteractable())
        return;
    SetIsOn(!_isOn);
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(Toggle) {
    using T = Toggle;
    DeclareComponent<T>("Engine.Toggle")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&T::interactable>("interactable")
        .Authored()
        .Property<&T::isOn, &T::SetIsOn>("isOn")
        .Authored()
        .Method<&T::SetIsOnWithoutNotify>("SetIsOnWithoutNotify", {"value"})
        .Method<&T::IsInteractable>("IsInteractable")
        .Property("onValueChanged",
                  [](const T& t) { return std::make_shared<ToggleEvent>(const_cast<T&>(t)); });
    DeclareWidgetEvent<ToggleEvent>("Engine.ToggleEvent");
}

} // namespace

} // namespace Engine
