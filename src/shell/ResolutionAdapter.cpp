/*
 * Chooses once which screen dimension a canvas scaler follows.
 */
#include "shell/ResolutionAdapter.h"

#include "engine/app/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasScaler.h"

namespace Game {

float ResolutionAdapter::MatchFor(int width, int height) {
    // The casts keep the fraction: 1024 x 768 gives 1.33 and so 1, 1920 x 1080 gives 1.78 and so
    // 0.
    return static_cast<float>(width) / static_cast<float>(height) < ASPECT_THRESHOLD ? 1.0f : 0.0f;
}

void ResolutionAdapter::Start() {
    if (auto* scaler = GetComponent<Engine::CanvasScaler>())
        scaler->matchWidthOrHeight = MatchFor(Engine::Screen::width(), Engine::Screen::height());
}

} // namespace Game
