#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// The root of an interface: its rectangle is the screen, in canvas units of scaleFactor pixels each.
// A canvas scaler on the same object decides the scale from the screen size.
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

private:
    float _scaleFactor = 1.0f;
};

// Where interface rectangles lie on the screen. Rotation and scale of rectangle transforms do not take part.
class RectTransformUtility {
public:
    // The child's rectangle inside its parent's, both in the same units.
    static Rect ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                            const Vector2& pivot, const Vector2& anchoredPosition, const Vector2& sizeDelta);
    // The rectangle in canvas units of the nearest canvas above (the screen when there is none).
    static Rect LocalRect(const RectTransform& rect);
    // The rectangle in screen pixels.
    static Rect PixelRect(const RectTransform& rect);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
    // The point relative to the rectangle's pivot, in canvas units.
    static Vector2 ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint);
    // The anchored position that puts the pivot at the screen point.
    static Vector2 AnchoredPositionForScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
};

} // namespace Engine
