#include "engine/ui/ScrollRect.h"

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"

#include <algorithm>

namespace Engine {

namespace {

// How far the content may move along one axis: from showing its start to showing its end.
struct Span {
    float hidden; // content length beyond the viewport's, 0 when it fits
    float at;     // 0 showing the start, `hidden` showing the end
};

Span Along(float viewStart, float viewLength, float contentStart, float contentLength) {
    const float hidden = std::max(0.0f, contentLength - viewLength);
    return {hidden, std::clamp(viewStart - contentStart, 0.0f, hidden)};
}

// The part of `d` the content's start may move along one axis and stay between showing its start and
// showing its end.
float ClampAxis(float d, float viewStart, float viewLength, float start, float length) {
    const float hidden = std::max(0.0f, length - viewLength);
    const float next = std::clamp(start + d, viewStart - hidden, viewStart);
    return next - start;
}

} // namespace

RectTransform* ScrollRect::View() const {
    if (viewport) return viewport.get();
    return dynamic_cast<RectTransform*>(gameObject()->transform());
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* view = View();
    if (!content || !view) return {};
    const Rect v = RectTransformUtility::LocalRect(*view);
    const Rect c = RectTransformUtility::LocalRect(*content);
    const Span x = Along(v.x, v.width, c.x, c.width);
    const Span y = Along(v.y, v.height, c.y, c.height);
    return {x.hidden > 0 ? x.at / x.hidden : 0.0f, y.hidden > 0 ? y.at / y.hidden : 0.0f};
}

void ScrollRect::SetNormalizedPosition(const Vector2& position) {
    RectTransform* view = View();
    if (!content || !view) return;
    const Rect v = RectTransformUtility::LocalRect(*view);
    const Rect c = RectTransformUtility::LocalRect(*content);
    const Span x = Along(v.x, v.width, c.x, c.width);
    const Span y = Along(v.y, v.height, c.y, c.height);
    // Where the content's start must stand for that position, against where it stands.
    const float wantX = v.x - std::clamp(position.x, 0.0f, 1.0f) * x.hidden;
    const float wantY = v.y - std::clamp(position.y, 0.0f, 1.0f) * y.hidden;
    Move({wantX - c.x, wantY - c.y});
}

void ScrollRect::Move(Vector2 delta) {
    RectTransform* view = View();
    if (!content || !view) return;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    const Rect v = RectTransformUtility::LocalRect(*view);
    const Rect c = RectTransformUtility::LocalRect(*content);
    delta.x = ClampAxis(delta.x, v.x, v.width, c.x, c.width);
    delta.y = ClampAxis(delta.y, v.y, v.height, c.y, c.height);
    if (delta.x == 0 && delta.y == 0) return;
    content->SetAnchoredPosition(content->anchoredPosition() + delta);
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
    if (type != EventTriggerType::Drag || data.button != PointerButton::Left || !isActiveAndEnabled()) return;
    RectTransform* view = View();
    if (!view) return;
    // Pixels to canvas units: the viewport's pixel and canvas sizes.
    const Rect px = RectTransformUtility::PixelRect(*view);
    const Rect units = RectTransformUtility::LocalRect(*view);
    const float scale = px.width > 0 && units.width > 0 ? units.width / px.width : 1.0f;
    Move(data.delta * scale);
}

namespace {

using S = ScrollRect;

ENGINE_DECLARE(ScrollRect) {
    DeclareComponent<S>("Engine.ScrollRect")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property(
            "content", [](const S& s) { return s.content.get(); },
            [](S& s, RectTransform* r) { s.content = r; })
        .Authored()
        .Property(
            "viewport", [](const S& s) { return s.viewport.get(); },
            [](S& s, RectTransform* r) { s.viewport = r; })
        .Authored()
        .Field<&S::horizontal>("horizontal")
        .Authored()
        .Field<&S::vertical>("vertical")
        .Authored()
        .Property<&S::normalizedPosition, &S::SetNormalizedPosition>("normalizedPosition")
        .Property<&S::horizontalNormalizedPosition, &S::SetHorizontalNormalizedPosition>(
            "horizontalNormalizedPosition")
        .Property<&S::verticalNormalizedPosition, &S::SetVerticalNormalizedPosition>(
            "verticalNormalizedPosition")
        .Property("onValueChanged",
                  [](const S& s) { return std::make_shared<ScrollRectEvent>(const_cast<S&>(s)); });
    DeclareWidgetEvent<ScrollRectEvent>("Engine.ScrollRectEvent");
}

} // namespace

} // namespace Engine
