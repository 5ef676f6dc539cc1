#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Transform.h"

namespace Engine {

// Transform of an interface element: a rectangle anchored in its parent's rectangle. The anchored position
// is what it keeps: the local position's x and y follow from it and the parent's rectangle, so a rectangle
// stays on its anchors when the parent resizes, and setting the local or world position moves the anchored
// position. Under a screen-space canvas (which drives its own rectangle to the screen) world units are
// screen pixels from the bottom-left. A parent without a rectangle counts as an empty one at its origin.
class RectTransform : public Transform {
public:
    RectTransform() { _isRect = true; }

    const Vector2& anchorMin() const { return _anchorMin; }
    void SetAnchorMin(const Vector2& value) { Set(_anchorMin, value); }
    const Vector2& anchorMax() const { return _anchorMax; }
    void SetAnchorMax(const Vector2& value) { Set(_anchorMax, value); }
    // Where the rectangle's own origin lies in it, 0 to 1 on each axis.
    const Vector2& pivot() const { return _pivot; }
    void SetPivot(const Vector2& value) { Set(_pivot, value); }
    // The pivot's offset from the point the anchors give it, in the parent's units.
    const Vector2& anchoredPosition() const { return _anchoredPosition; }
    void SetAnchoredPosition(const Vector2& value) { Set(_anchoredPosition, value); }
    // The size less the distance between the anchors (the size itself when the anchors meet).
    const Vector2& sizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(const Vector2& value) { Set(_sizeDelta, value); }

    // The rectangle in its own units, relative to its pivot.
    Rect rect() const;
    // Corners in world units, counter-clockwise from the bottom-left.
    void GetWorldCorners(Vector3 (&corners)[4]) const;
    // Bounds of the world corners' x and y: the rectangle in screen pixels under a screen-space canvas.
    Rect worldRect() const;

    // A child's rectangle inside its parent's rectangle, both in the same frame.
    static Rect ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                            const Vector2& pivot, const Vector2& anchoredPosition, const Vector2& sizeDelta);

private:
    friend class Transform;
    void Set(Vector2& field, const Vector2& value) {
        field = value;
        Changed();
    }
    // The parent's rectangle in its own units, or an empty one at its origin.
    Rect ParentRect() const;
    // Where the pivot lies, in the parent's units, with a zero anchored position.
    Vector2 AnchorReference() const;
    // The local position's x and y from the anchored position.
    void SyncLocalPosition() const;
    void SetLocalPositionAnchored(const Vector3& value);

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    Vector2 _anchoredPosition;
    Vector2 _sizeDelta{100.0f, 100.0f};
};

} // namespace Engine
