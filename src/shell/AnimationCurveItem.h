#pragma once

#include "engine/anim/AnimationCurve.h"

#include <string>

namespace Game {

// A tuning curve with the name the scripts look it up by.
class AnimationCurveItem {
public:
    std::string name;
    Engine::AnimationCurve curve;
};

} // namespace Game
