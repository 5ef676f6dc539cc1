#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/Transform.h"

namespace Engine {

// Transform of an interface element: a rectangle in screen pixels from the bottom-left, anchored in its
// parent.
class RectTransform : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};
};

} // namespace Engine
