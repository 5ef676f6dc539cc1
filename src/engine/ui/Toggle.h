#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/WidgetEvent.h"

namespace Engine {

// An on/off switch that a click turns over; every change calls onValueChanged with the new state.
class Toggle : public Behaviour, public IPointerEventHandler {
public:
    static constexpr const char* kWidgetName = "Toggle";

    bool interactable = true;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return _isOn; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { _isOn = on; }
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

    bool Handles(EventTriggerType type) const override { return type == EventTriggerType::PointerClick; }
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        onValueChanged = static_cast<const Toggle&>(original).onValueChanged;
    }

private:
    bool _isOn = true;
};

using ToggleEvent = WidgetEvent<Toggle, &Toggle::onValueChanged, bool>;

} // namespace Engine
