#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

class Transform;

// Limits what lies under it to its own rectangle: the pointer hits a graphic below a mask only where the
// mask's rectangle holds the point too. showMaskGraphic says whether the mask's own graphic is drawn.
class Mask : public Behaviour {
public:
    bool showMaskGraphic = true;
    // False when an enabled mask above `t` (not on t's own object) leaves the point outside its rectangle.
    static bool Reaches(const Transform& t, const Vector2& screenPoint);
    // The point lies in this mask's rectangle (false without a rectangle transform).
    bool IsRaycastLocationValid(const Vector2& screenPoint) const;
};

} // namespace Engine
