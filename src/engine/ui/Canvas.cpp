/*
 * Fits a root canvas's rectangle to the screen and converts between screen points and rectangles.
 * Refresh gives a screen-space root the size screen / scale and a world scale of the same factor,
 * so one world unit under it equals one pixel. It runs on enable, on every Update and ahead of the
 * point and rectangle queries, which can then treat world coordinates as pixels. The declarations
 * at the end expose the types to reflection by name.
 */
#include "engine/ui/Canvas.h"
#include "engine/app/Screen.h"
#include "engine/math/Quaternion.h"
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

// The walk starts at t itself, so a transform carrying a canvas can be its own root. Null when
// neither t nor an ancestor has one.
Canvas* Canvas::RootOf(const Transform& t) {
    Canvas* found = nullptr;
    // The root-most canvas decides the scale, as nested canvases share their root's.
    for (const Transform* p = &t; p; p = p->parent())
        if (Canvas* c = p->gameObject()->GetComponent<Canvas>()) found = c;
    return found;
}

namespace {

// The root canvas above the rectangle, brought in step with the screen first.
const Canvas* Refreshed(const RectTransform& rect) {
    // The screen or the canvas's fields may have changed since its last Update; without this a
    // query would measure the old layout.
    Canvas* canvas = Canvas::RootOf(rect);
    if (canvas) canvas->Refresh();
    return canvas;
}

} // namespace

// The stored factor applies when the scaler is absent or disabled, or when its reference
// resolution has a side that is not positive, for which the logarithms below would have no usable
// value.
float Canvas::scaleFactor() const {
    const CanvasScaler* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return _scaleFactor;
    const Vector2 ref = scaler->referenceResolution;
    if (ref.x <= 0.0f || ref.y <= 0.0f) return _scaleFactor;
    // Blend in log space, so halving one side and doubling the other cancels out.
    const float w = std::log2(static_cast<float>(Screen::width()) / ref.x);
    const float h = std::log2(static_cast<float>(Screen::height()) / ref.y);
    const float m = std::clamp(scaler->matchWidthOrHeight, 0.0f, 1.0f);
    // A 1600x600 screen with reference 800x600 gives w = 1 and h = 0: match 0 yields 2, match 1
    // yields 1, and match 0.5 yields 2^0.5, about 1.41.
    return std::pow(2.0f, w + (h - w) * m);
}

void Canvas::SetScaleFactor(float value) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(value > 0.0f))
        throw std::invalid_argument(
            fmt::format("Canvas '{}': scaleFactor must be positive, got {}", name(), value));
    // While an enabled scaler with a valid reference is present, this value is kept but
    // scaleFactor() returns the scaler's result.
    _scaleFactor = value;
    Refresh();
}

// Starts at the parent, since the canvas itself does not count. A canvas above makes this one
// nested even when it is disabled.
bool Canvas::isRootCanvas() const {
    for (const Transform* p = transform()->parent(); p; p = p->parent())
        if (p->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

// The screen in canvas units: 1600x900 pixels at scale 2 is 800x450.
Rect Canvas::canvasRect() const {
    const float s = scaleFactor();
    return Rect(0.0f, 0.0f, static_cast<float>(Screen::width()) / s,
                static_cast<float>(Screen::height()) / s);
}

void Canvas::Refresh() {
    auto* rect = ComponentAs<RectTransform>(transform());
    // World-space canvases keep the pose they were given, and nested ones follow their root. Both
    // screen-space modes are fitted alike.
    if (!rect || renderMode == RenderMode::WorldSpace || !isRootCanvas()) return;
    const float s = scaleFactor();
    const Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // Written only when they differ, so a steady screen leaves the interface's cached poses alone.
    const auto set = [](const Vector2& now, const Vector2& want, auto setter) {
        if (now != want) setter(want);
    };
    set(rect->anchorMin(), Vector2(), [&](const Vector2& v) { rect->SetAnchorMin(v); });
    set(rect->anchorMax(), Vector2(), [&](const Vector2& v) { rect->SetAnchorMax(v); });
    set(rect->pivot(), Vector2(0.5f, 0.5f), [&](const Vector2& v) { rect->SetPivot(v); });
    set(rect->sizeDelta(), screen / s, [&](const Vector2& v) { rect->SetSizeDelta(v); });
    // Compares and sets the world rotation, so a rotated parent is cancelled out.
    if (rect->rotation() != Quaternion::identity) rect->SetRotation(Quaternion::identity);
    // The parent's scale is divided out so the world scale ends up as s: with s = 2 under a parent
    // scaled 0.5, the local scale becomes 4. An axis with a parent scale near zero takes s
    // undivided, which avoids an infinite scale.
    const Vector3 parentScale = rect->parent() ? rect->parent()->lossyScale() : Vector3::one;
    const auto div = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
    const Vector3 scale(div(s, parentScale.x), div(s, parentScale.y), div(s, parentScale.z));
    if (rect->localScale() != scale) rect->SetLocalScale(scale);
    const Vector3 centre(screen.x * 0.5f, screen.y * 0.5f, 0.0f);
    // Position goes last, because a rectangle's local x and y are derived from its anchored
    // layout, which the steps above may change. With the pivot in the middle, a 1600x900 screen
    // puts it at (800, 450) and the rectangle spans 0 to 1600 by 0 to 900.
    if (rect->position() != centre) rect->SetPosition(centre);
}

void Canvas::Awake() {
    // Refresh does nothing unless the object's transform is a RectTransform, so one is added when
    // missing.
    if (!ComponentAs<RectTransform>(transform())) gameObject()->AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    Refresh();
}

void Canvas::Update() {
    // Polled each frame because renderMode and the scaler's settings are plain fields that
    // announce no change, and the screen can be resized.
    Refresh();
}

Rect RectTransformUtility::ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                                       const Vector2& pivot, const Vector2& anchoredPosition,
                                       const Vector2& sizeDelta) {
    return RectTransform::ComputeRect(parent, anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta);
}

Rect RectTransformUtility::LocalRect(const RectTransform& rect) {
    const Canvas* canvas = Refreshed(rect);
    // Without a canvas the world rectangle is returned unscaled. At scale 2, a world rectangle at
    // (200, 100) sized 400x50 becomes (100, 50) sized 200x25.
    const float s = canvas ? canvas->scaleFactor() : 1.0f;
    const Rect r = rect.worldRect();
    return Rect(r.x / s, r.y / s, r.width / s, r.height / s);
}

Rect RectTransformUtility::PixelRect(const RectTransform& rect) {
    Refreshed(rect);
    return rect.worldRect();
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect,
                                                        const Vector2& screenPoint) {
    // Tested in the rectangle's own space, so its rotation and scale are accounted for.
    return rect.rect().Contains(ScreenPointToLocalPointInRectangle(rect, screenPoint));
}

Vector2 RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                 const Vector2& screenPoint) {
    Refreshed(rect);
    // The point takes the rectangle's world z, and the result is relative to its position: for an
    // unrotated rectangle at (800, 450) with world scale 2, the screen point (900, 450) gives (50,
    // 0).
    const Vector3 local =
        rect.InverseTransformPoint(Vector3(screenPoint.x, screenPoint.y, rect.position().z));
    return Vector2(local.x, local.y);
}

Vector2 RectTransformUtility::AnchoredPositionForScreenPoint(const RectTransform& rect,
                                                             const Vector2& screenPoint) {
    Refreshed(rect);
    const Vector3 world(screenPoint.x, screenPoint.y, rect.position().z);
    const Vector3 local = rect.parent() ? rect.parent()->InverseTransformPoint(world) : world;
    const Vector3 now = rect.localPosition();
    // Adds the move needed in the parent's space, so the anchors need not be worked out: from
    // local x 10 and anchored x 110, a target at local x 15 gives anchored x 115. Only computes
    // the value; the rectangle is not moved. Without a parent, world space serves as the parent's
    // space.
    return rect.anchoredPosition() + Vector2(local.x - now.x, local.y - now.y);
}

namespace R = Reflect;

ENGINE_DECLARE(RenderMode) {
    R::Enum<RenderMode>("Engine.RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
}

// Reading scaleFactor may give the scaler's result, while writing it sets the stored factor.
// isRootCanvas has no setter, as it follows from the hierarchy.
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

// Both settings are read on each scaleFactor() call, so plain fields are enough and no setter has
// to notify the canvas.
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
                },
                {"rect", "screenPoint"})
        .Static("ScreenPointToLocalPointInRectangle",
                [](const RectTransform* rect, Vector2 screenPoint, Vector2& localPoint) {
                    // The utility takes references, so null is handled in these wrappers; here
                    // localPoint is left untouched.
                    if (!rect) return false;
                    localPoint = RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint);
                    return true;
                },
                {"rect", "screenPoint", "localPoint"})
        .Static("PixelRect",
                [](const RectTransform* rect) {
                    // A Rect has no value that means failure, so null throws here where the two
                    // calls above return false.
                    if (!rect) throw std::invalid_argument("RectTransformUtility.PixelRect: rect is null");
                    return RectTransformUtility::PixelRect(*rect);
                },
                {"rect"});
}

} // namespace Engine
