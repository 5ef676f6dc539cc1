/*
 * Computes interface rectangles from anchors, pivot, anchored position and size delta, and
 * converts between anchored and local position. No rectangle is stored: each request works up
 * through the parents until one has no rectangle, so a parent's resize shows in the next result.
 * World corners and bounds then come from applying the world matrix to the local rectangle.
 */
#include "engine/scene/RectTransform.h"

#include <algorithm>

namespace Engine {

// With a parent of (0, 0, 200, 100), both anchors and the pivot at 0.5, anchored position (10, 0)
// and size delta (100, 100), the anchors meet at (100, 50), the pivot lands at (110, 50) and the
// result is (60, 0, 100, 100).
Rect RectTransform::ComputeRect(const Rect& parent, const Vector2& anchorMin, const Vector2& anchorMax,
                                const Vector2& pivot, const Vector2& anchoredPosition,
                                const Vector2& sizeDelta) {
    const Vector2 lo(parent.x + parent.width * anchorMin.x, parent.y + parent.height * anchorMin.y);
    const Vector2 hi(parent.x + parent.width * anchorMax.x, parent.y + parent.height * anchorMax.y);
    const Vector2 size = (hi - lo) + sizeDelta;
    const Vector2 pivotAt(lo.x + (hi.x - lo.x) * pivot.x + anchoredPosition.x,
                          lo.y + (hi.y - lo.y) * pivot.y + anchoredPosition.y);
    return Rect(pivotAt.x - size.x * pivot.x, pivotAt.y - size.y * pivot.y, size.x, size.y);
}

Rect RectTransform::ParentRect() const {
    const Transform* up = parent();
    return up && up->_isRect ? static_cast<const RectTransform*>(up)->rect() : Rect();
}

Rect RectTransform::rect() const {
    // Only the size of this result is used, so a zero anchored position will do. A 100 by 100
    // rectangle with a centred pivot gives (-50, -50, 100, 100).
    const Rect r = ComputeRect(ParentRect(), _anchorMin, _anchorMax, _pivot, Vector2(), _sizeDelta);
    return Rect(-_pivot.x * r.width, -_pivot.y * r.height, r.width, r.height);
}

Vector2 RectTransform::AnchorReference() const {
    const Rect r = ComputeRect(ParentRect(), _anchorMin, _anchorMax, _pivot, Vector2(), _sizeDelta);
    // Adding back the pivot's share of the size undoes the subtraction at the end of ComputeRect,
    // leaving the pivot point whatever the size delta is.
    return Vector2(r.x + r.width * _pivot.x, r.y + r.height * _pivot.y);
}

void RectTransform::SyncLocalPosition() const {
    const Vector2 at = AnchorReference() + _anchoredPosition;
    // z does not depend on the anchors and keeps its value.
    _localPosition.x = at.x;
    _localPosition.y = at.y;
}

void RectTransform::SetLocalPositionAnchored(const Vector3& value) {
    // The inverse of SyncLocalPosition: storing the offset makes a later sync arrive at the same x
    // and y instead of undoing the move.
    _anchoredPosition = Vector2(value.x, value.y) - AnchorReference();
    _localPosition = value;
    Changed();
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
    const Rect r = rect();
    const Matrix4x4& m = localToWorldMatrix();
    corners[0] = m.MultiplyPoint3x4(Vector3(r.xMin(), r.yMin(), 0.0f));
    corners[1] = m.MultiplyPoint3x4(Vector3(r.xMin(), r.yMax(), 0.0f));
    corners[2] = m.MultiplyPoint3x4(Vector3(r.xMax(), r.yMax(), 0.0f));
    corners[3] = m.MultiplyPoint3x4(Vector3(r.xMax(), r.yMin(), 0.0f));
}

Rect RectTransform::worldRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    // Seeded from a corner, not from zero, so the bounds don't stretch to the world origin. A 100
    // by 100 square turned 45 degrees about z gives bounds about 141 on a side.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vector3& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace Engine

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(RectTransform) {
    using T = RectTransform;
    // Adding one to an object swaps its transform for a rectangle (GameObject::AddComponent).
    DeclareComponent<T>("Engine.RectTransform")
        .Base<Transform>()
        .Property<&T::anchorMin, &T::SetAnchorMin>("anchorMin")
        .Authored()
        .Property<&T::anchorMax, &T::SetAnchorMax>("anchorMax")
        .Authored()
        .Property<&T::pivot, &T::SetPivot>("pivot")
        .Authored()
        .Property<&T::anchoredPosition, &T::SetAnchoredPosition>("anchoredPosition")
        .Authored()
        .Property<&T::sizeDelta, &T::SetSizeDelta>("sizeDelta")
        .Authored()
        .Property<&T::rect>("rect")
        .Property<&T::worldRect>("worldRect")
        .Method("GetWorldCorners",
                [](const T& t, Vector3& a, Vector3& b, Vector3& c, Vector3& d) {
                    Vector3 corners[4];
                    t.GetWorldCorners(corners);
                    // Must follow the corner order of GetWorldCorners, as the parameter names
                    // below label them.
                    a = corners[0];
                    b = corners[1];
                    c = corners[2];
                    d = corners[3];
                },
                {"bottomLeft", "topLeft", "topRight", "bottomRight"});
}

} // namespace Engine
