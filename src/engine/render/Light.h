/*
 * Defines the kinds of light and shadow and a component that holds a light's settings as public
 * fields with defaults.
 */
#pragma once

#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

enum class LightType { Spot, Directional, Point, Area };
enum class LightShadows { None, Hard, Soft };

// A light's settings; nothing is lit headless.
class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f;
    // -1 has every bit set, so the default mask leaves nothing out.
    int cullingMask = -1;
};

} // namespace Engine
