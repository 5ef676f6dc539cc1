#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/WidgetEvent.h"

namespace Engine {

// A value between minValue and maxValue that the pointer sets by pressing or dragging along the widget's
// rectangle, in `direction`. Every change of value calls onValueChanged with the new one.
class Slider : public Behaviour, public IPointerEventHandler {
public:
    static constexpr const char* kWidgetName = "Slider";
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    bool interactable = true;
    Direction direction = Direction::LeftToRight;
    UIEvent<float> onValueChanged;

    float minValue() const { return _min; }
    float maxValue() const { return _max; }
    bool wholeNumbers() const { return _whole; }
    float value() const { return _value; }
    // Each keeps the value inside the range (rounded with wholeNumbers) and notifies when it changed.
    // Limits that are not finite are errors.
    void SetMinValue(float value);
    void SetMaxValue(float value);
    void SetWholeNumbers(bool whole);
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    // 0 at minValue, 1 at maxValue (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float value);
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

    bool Handles(EventTriggerType type) const override {
        return type == EventTriggerType::PointerDown || type == EventTriggerType::Drag;
    }
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        onValueChanged = static_cast<const Slider&>(original).onValueChanged;
    }

private:
    float Fit(float value) const;
    void Apply(float value, bool notify);
    float _min = 0.0f, _max = 1.0f, _value = 0.0f;
    bool _whole = false;
};

using SliderEvent = WidgetEvent<Slider, &Slider::onValueChanged, float>;

} // namespace Engine
