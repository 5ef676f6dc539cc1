#include "engine/ui/Slider.h"

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {
void CheckLimit(float value, const char* name) {
    if (!std::isfinite(value))
        throw std::invalid_argument(fmt::format("Slider.{}: {} is not finite", name, value));
}
} // namespace

float Slider::Fit(float v) const {
    if (std::isnan(v)) v = _min;
    const float lo = std::min(_min, _max), hi = std::max(_min, _max);
    v = std::clamp(v, lo, hi);
    return _whole ? std::round(v) : v;
}

void Slider::Apply(float v, bool notify) {
    const float fitted = Fit(v);
    if (fitted == _value) return;
    _value = fitted;
    if (notify) onValueChanged.Invoke(_value);
}

void Slider::SetMinValue(float v) {
    CheckLimit(v, "minValue");
    _min = v;
    Apply(_value, true);
}

void Slider::SetMaxValue(float v) {
    CheckLimit(v, "maxValue");
    _max = v;
    Apply(_value, true);
}

void Slider::SetWholeNumbers(bool whole) {
    _whole = whole;
    Apply(_value, true);
}

void Slider::SetValue(float v) {
    Apply(v, true);
}

void Slider::SetValueWithoutNotify(float v) {
    Apply(v, false);
}

float Slider::normalizedValue() const {
    return _max == _min ? 0.0f : (_value - _min) / (_max - _min);
}

void Slider::SetNormalizedValue(float t) {
    SetValue(_min + (_max - _min) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::OnPointerEvent(EventTriggerType, PointerEventData& data) {
    if (!IsInteractable() || data.button != PointerButton::Left) return;
    auto* rect = dynamic_cast<RectTransform*>(gameObject()->transform());
    if (!rect) return;
    const Rect r = RectTransformUtility::PixelRect(*rect);
    const bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    const float length = horizontal ? r.width : r.height;
    if (!(length > 0)) return;
    float t = horizontal ? (data.position.x - r.x) / length : (data.position.y - r.y) / length;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
    SetNormalizedValue(t);
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(Slider) {
    using S = Slider;
    R::Enum<S::Direction>("Engine.SliderDirection")
        .Value("LeftToRight", S::Direction::LeftToRight)
        .Value("RightToLeft", S::Direction::RightToLeft)
        .Value("BottomToTop", S::Direction::BottomToTop)
        .Value("TopToBottom", S::Direction::TopToBottom);
    DeclareComponent<S>("Engine.Slider")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&S::interactable>("interactable")
        .Authored()
        .Field<&S::direction>("direction")
        .Authored()
        .Property<&S::minValue, &S::SetMinValue>("minValue")
        .Authored()
        .Property<&S::maxValue, &S::SetMaxValue>("maxValue")
        .Authored()
        .Property<&S::wholeNumbers, &S::SetWholeNumbers>("wholeNumbers")
        .Authored()
        .Property<&S::value, &S::SetValue>("value")
        .Authored()
        .Property<&S::normalizedValue, &S::SetNormalizedValue>("normalizedValue")
        .Method<&S::SetValueWithoutNotify>("SetValueWithoutNotify", {"input"})
        .Method<&S::IsInteractable>("IsInteractable")
        .Property("onValueChanged",
                  [](const S& s) { return std::make_shared<SliderEvent>(const_cast<S&>(s)); });
    DeclareWidgetEvent<SliderEvent>("Engine.SliderEvent");
}

} // namespace

} // namespace Engine
