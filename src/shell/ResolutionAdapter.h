#pragma once

#include "engine/scene/Behaviour.h"

namespace Game {

// Placed on an interface canvas: when it starts, makes the canvas scaler match the screen height on
// screens narrower than 71:48 and the width otherwise. Does nothing afterwards.
class ResolutionAdapter : public Engine::Behaviour {
public:
    // The single-precision value nearest 71/48.
    static constexpr float ASPECT_THRESHOLD = 1.4791666f;

    // 1 (scale by height) when width / height as floats is below ASPECT_THRESHOLD, else 0 (by width).
    static float MatchFor(int width, int height);

    void Start() override;
};

} // namespace Game
