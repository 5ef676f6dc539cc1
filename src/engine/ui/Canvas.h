#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// The root of an interface. A root screen-space canvas drives its own rectangle transform to cover the
// screen in canvas units of scaleFactor pixels each (centred, scaled by scaleFactor), so the world units
// below it are screen pixels from the bottom-left. A canvas gives its object a rectangle transform when it
// wakes. A canvas scaler on the same object decides the scale from the screen size.
class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    float referencePixelsPerUnit = 100.0f;
    // Pixels per canvas unit: the scaler's when there is one, else the value set (default 1).
    float scaleFactor() const;
    // Throws std::invalid_argument unless positive.
    void SetScaleFactor(float value);
    bool isRootCanvas() const;
    // The screen in canvas units.
    Rect canvasRect() const;
    // Brings the driven rectangle in step with the screen size and scale; runs each frame, and before
    // every layout query below.
    void Refresh();
    // The root-most canvas at or above `t`, or null.
    static Canvas* RootOf(const Transform& t);

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    float _scaleFactor = 1.0f;
};

// Where interface rectangles lie on the screen, from the real rectangle-transform chain.
class RectTransformUtility {
public:
    // The child's rectangle inside its parent's, both in the same units.
    static Rect ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                            const Vector2& pivot, const Vector2& anchoredPosition, const Vector2& sizeDelta);
    // The rectangle in canvas units of its root canvas, from the canvas's bottom-left (in world units when
    // there is no canvas above).
    static Rect LocalRect(const RectTransform& rect);
    // The rectangle in screen pixels (the bounds of its corners, should it be rotated).
    static Rect PixelRect(const RectTransform& rect);
    // Rotation and scale of the rectangle take part.
    static bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
    // The point relative to the rectangle's pivot, in its own units.
    static Vector2 ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint);
    // The anchored position that puts the pivot at the screen point.
    static Vector2 AnchoredPositionForScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
};

} // namespace Engine
