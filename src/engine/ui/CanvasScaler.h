#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

// How a canvas scales with the screen. Headless: the interface reads these values; nothing is drawn.
class CanvasScaler : public Behaviour {
public:
    // 0 scales by the screen width against the reference, 1 by the height; values between blend.
    float matchWidthOrHeight = 0.0f;
    Vector2 referenceResolution{800.0f, 600.0f};
};

} // namespace Engine
