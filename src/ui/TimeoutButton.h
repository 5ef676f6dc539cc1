#pragma once

#include "engine/ui/EventTrigger.h"

namespace Game {

// A button that locks itself for `timeout` seconds of real time after a click.
class TimeoutButton : public Engine::Button {
public:
    bool isClick = false;
    // Real time since start-up of the last click, in seconds.
    float clickTime = 0.0f;
    float timeout = 3.0f;

    // Interactive again at once.
    void ResetButton();

    void Awake() override;
    void Update() override;
    // A copy answers its own clicks, not the original's.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    void OnClick();
    void RegisterClick();
    int _clickListener = 0;
};

} // namespace Game
