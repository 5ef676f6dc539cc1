#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/WidgetEvent.h"

namespace Engine {

class RectTransform;

// Moves its content rectangle inside a viewport (its own rectangle unless one is set) as the pointer drags
// it, the content's start kept between showing its start and showing its end. normalizedPosition is 0 at
// the start and 1 at the end on each axis (0 where the content fits). Every move calls onValueChanged.
class ScrollRect : public Behaviour, public IPointerEventHandler {
public:
    static constexpr const char* kWidgetName = "ScrollRect";

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    UIEvent<Vector2> onValueChanged;

    // Setting one clamps it to [0, 1] and moves the content at once.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(const Vector2& position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition({value, normalizedPosition().y}); }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition({normalizedPosition().x, value}); }

    bool Handles(EventTriggerType type) const override { return type == EventTriggerType::Drag; }
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        onValueChanged = static_cast<const ScrollRect&>(original).onValueChanged;
    }

private:
    RectTransform* View() const;
    void Move(Vector2 delta);
};

using ScrollRectEvent = WidgetEvent<ScrollRect, &ScrollRect::onValueChanged, Vector2>;

} // namespace Engine
