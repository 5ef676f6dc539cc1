#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/WidgetEvent.h"

namespace Engine {

class RectTransform;

// Moves its content rectangle inside a viewport (its own rectangle unless one is set) as the pointer drags
// it. normalizedPosition is (0, 0) with the content's lower-left corner on the viewport's and (1, 1) with
// the upper-right ones together; a content smaller than the viewport runs the same way inside it.
// Clamped keeps the content within that range, Elastic lets a drag pull it out (ever harder) and springs
// it back over `elasticity` seconds; with inertia a released drag glides on, losing speed by
// decelerationRate a second. Every move of the content calls onValueChanged with the new position. All of
// it runs on unscaled time and only while something moves.
class ScrollRect : public Behaviour, public IPointerEventHandler {
public:
    static constexpr const char* kWidgetName = "ScrollRect";
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    bool inertia = true;
    UIEvent<Vector2> onValueChanged;

    float elasticity() const { return _elasticity; }
    // Seconds; negative or not finite is an error.
    void SetElasticity(float seconds);
    float decelerationRate() const { return _deceleration; }
    // The share of the speed left after a second, 0 to 1; outside is an error.
    void SetDecelerationRate(float rate);

    // Canvas units a second.
    const Vector2& velocity() const { return _velocity; }
    void SetVelocity(const Vector2& velocity);
    void StopMovement() { _velocity = Vector2(0, 0); }

    // (0, 0) without content or with a content that exactly fills the viewport on that axis. Setting one
    // clamps it to [0, 1], moves the content at once and stops its movement on that axis.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(const Vector2& position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value);

    bool Handles(EventTriggerType type) const override;
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
    void LateUpdate() override;
    void OnDisable() override;
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        onValueChanged = static_cast<const ScrollRect&>(original).onValueChanged;
    }

private:
    struct Span {
        float viewMin, viewSize, contentMin, contentSize;
    };
    bool Measure(Span (&axes)[2]) const;
    // How far (canvas units) the content lies outside its range on each axis, given a move of `delta`.
    static float Outside(const Span& s, float delta);
    void Move(const Vector2& canvasDelta);
    void Notify();

    float _elasticity = 0.1f;
    float _deceleration = 0.135f;
    Vector2 _velocity{0, 0};
    bool _dragging = false;
    Vector2 _dragStartPointer{0, 0}, _dragStartContent{0, 0}; // canvas units, content's anchored position
    Vector2 _lastPosition{0, 0};
    int _pointerId = 0;
};

using ScrollRectEvent = WidgetEvent<ScrollRect, &ScrollRect::onValueChanged, Vector2>;

} // namespace Engine
