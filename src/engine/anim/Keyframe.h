#pragma once

namespace Engine {

// One key of an animation curve. Tangents are slopes (value per second); an infinite tangent holds the
// value of the key on its left until the next key (a step).
struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

} // namespace Engine
