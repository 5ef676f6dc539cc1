#pragma once

#include "engine/core/Ref.h"
#include "engine/input/TouchControl.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"

namespace Game {

// Places, shows and hides the two on-screen controls for the scripts: the stick drives the active
// device's left stick, the drag area its right stick. Each control is shown by activating its object; its
// stick is enabled separately.
class InputManager : public Engine::Behaviour {
public:
    // Taken from this object at start.
    Engine::Ref<Engine::InputLayerManager> InputLayerManager;
    Engine::Ref<Engine::TouchManager> TouchManager;
    // Authored.
    Engine::Ref<Engine::Camera> TouchCamera;
    Engine::Ref<Engine::TouchStickControl> Joystick;
    Engine::Ref<Engine::TouchTrackControl> Track;

    // Area in pixels from the bottom-left of the screen. Throws std::runtime_error when the control is
    // missing, before anything changes.
    void SetJoystick(bool active, float x, float y, float w, float h);
    void SetTrack(bool active, float x, float y, float w, float h);
    // Nothing when the control is missing.
    void SetJoystickActive(bool active);
    void SetTrackActive(bool active);

    void Start() override;
    // The controls found at start go with the copy until its own start finds them again.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;
};

} // namespace Game
