#include "engine/ui/Canvas.h"
#include "engine/app/Screen.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/CanvasScaler.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

const Canvas* CanvasOf(const Transform& t) {
    const Canvas* found = nullptr;
    // The root-most canvas decides the scale, as nested canvases share their root's.
    for (const Transform* p = &t; p; p = p->parent())
        if (const Canvas* c = p->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

} // namespace

float Canvas::scaleFactor() const {
    const CanvasScaler* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return _scaleFactor;
    const Vector2 ref = scaler->referenceResolution;
    if (ref.x <= 0.0f || ref.y <= 0.0f) return _scaleFactor;
    // Blend in log space, so halving one side and doubling the other cancels out.
    const float w = std::log2(static_cast<float>(Screen::width()) / ref.x);
    const float h = std::log2(static_cast<float>(Screen::height()) / ref.y);
    const float m = std::clamp(scaler->matchWidthOrHeight, 0.0f, 1.0f);
    return std::pow(2.0f, w + (h - w) * m);
}

void Canvas::SetScaleFactor(float value) {
    if (!(value > 0.0f))
        throw std::invalid_argument(
            fmt::format("Canvas '{}': scaleFactor must be positive, got {}", name(), value));
    _scaleFactor = value;
}

bool Canvas::isRootCanvas() const {
    for (const Transform* p = transform()->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

Rect Canvas::canvasRect() const {
    const float s = scaleFactor();
    return Rect(0.0f, 0.0f, static_cast<float>(Screen::width()) / s,
                static_cast<float>(Screen::height()) / s);
}

Rect RectTransformUtility::ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                                       const Vector2& pivot, const Vector2& anchoredPosition,
                                       const Vector2& sizeDelta) {
    const Vector2 lo(parent.x + parent.width * anchorMin.x, parent.y + parent.height * anchorMin.y);
    const Vector2 hi(parent.x + parent.width * anchorMax.x, parent.y + parent.height * anchorMax.y);
    const Vector2 size = (hi - lo) + sizeDelta;
    const Vector2 pivotAt(lo.x + (hi.x - lo.x) * pivot.x + anchoredPosition.x,
                          lo.y + (hi.y - lo.y) * pivot.y + anchoredPosition.y);
    return Rect(pivotAt.x - size.x * pivot.x, pivotAt.y - size.y * pivot.y, size.x, size.y);
}

Rect RectTransformUtility::LocalRect(const RectTransform& rect) {
    Rect parent;
    const auto* up = dynamic_cast<const RectTransform*>(rect.parent());
    if (up && !rect.gameObject()->GetComponent<Canvas>()) {
        parent = LocalRect(*up);
    } else if (const Canvas* canvas = CanvasOf(rect)) {
        // A canvas fills the screen.
        if (rect.gameObject()->GetComponent<Canvas>()) return canvas->canvasRect();
        parent = canvas->canvasRect();
    } else {
        parent = Rect(0.0f, 0.0f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    }
    return ComputeRect(parent, rect.anchorMin, rect.anchorMax, rect.pivot, rect.anchoredPosition,
                       rect.sizeDelta);
}

Rect RectTransformUtility::PixelRect(const RectTransform& rect) {
    const Canvas* canvas = CanvasOf(rect);
    const float s = canvas ? canvas->scaleFactor() : 1.0f;
    const Rect r = LocalRect(rect);
    return Rect(r.x * s, r.y * s, r.width * s, r.height * s);
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect,
                                                        const Vector2& screenPoint) {
    return PixelRect(rect).Contains(screenPoint);
}

Vector2 RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                 const Vector2& screenPoint) {
    const Canvas* canvas = CanvasOf(rect);
    const float s = canvas ? canvas->scaleFactor() : 1.0f;
    const Rect r = LocalRect(rect);
    const Vector2 pivotAt(r.x + r.width * rect.pivot.x, r.y + r.height * rect.pivot.y);
    return Vector2(screenPoint.x / s - pivotAt.x, screenPoint.y / s - pivotAt.y);
}

Vector2 RectTransformUtility::AnchoredPositionForScreenPoint(const RectTransform& rect,
                                                             const Vector2& screenPoint) {
    return rect.anchoredPosition + ScreenPointToLocalPointInRectangle(rect, screenPoint);
}

namespace R = Reflect;

ENGINE_DECLARE(RenderMode) {
    R::Enum<RenderMode>("Engine.RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
}

ENGINE_DECLARE(Canvas) {
    DeclareComponent<Canvas>("Engine.Canvas")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Canvas::renderMode>("renderMode")
        .Authored()
        .Field<&Canvas::sortingOrder>("sortingOrder")
        .Authored()
        .Field<&Canvas::referencePixelsPerUnit>("referencePixelsPerUnit")
        .Authored()
        .Property<&Canvas::scaleFactor, &Canvas::SetScaleFactor>("scaleFactor")
        .Authored()
        .Property<&Canvas::isRootCanvas>("isRootCanvas");
}

ENGINE_DECLARE(CanvasScaler) {
    DeclareComponent<CanvasScaler>("Engine.CanvasScaler")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&CanvasScaler::matchWidthOrHeight>("matchWidthOrHeight")
        .Authored()
        .Field<&CanvasScaler::referenceResolution>("referenceResolution")
        .Authored();
}

ENGINE_DECLARE(RectTransformUtility) {
    R::Static<RectTransformUtility>("Engine.RectTransformUtility")
        .Static("RectangleContainsScreenPoint",
                [](const RectTransform* rect, Vector2 screenPoint) {
                    return rect && RectTransformUtility::RectangleContainsScreenPoint(*rect, screenPoint);
                })
        .Static("ScreenPointToLocalPointInRectangle",
                [](const RectTransform* rect, Vector2 screenPoint, Vector2& localPoint) {
                    if (!rect) return false;
                    localPoint = RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint);
                    return true;
                })
        .Static("PixelRect", [](const RectTransform* rect) {
            if (!rect) throw std::invalid_argument("RectTransformUtility.PixelRect: rect is null");
            return RectTransformUtility::PixelRect(*rect);
        });
}

} // namespace Engine
