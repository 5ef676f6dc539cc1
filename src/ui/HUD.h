#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

#include <cstdint>

namespace Engine {
class GameObject;
class RectTransform;
} // namespace Engine

namespace Game {

// The head-up display floating above a room object. The scripts create, fill and pool it; each late frame,
// once the cameras have moved, it follows its owner's anchor on screen and tells `callback` whenever the
// anchor enters or leaves the screen.
class HUD : public Engine::Behaviour {
public:
    Engine::Ref<Engine::GameObject> owner;
    std::int64_t guid = 0;
    // Height of the anchor above the owner's position, in metres.
    float Height = 5.0f;
    Engine::Ref<Engine::RectTransform> hudRoot;
    // The anchor and its projection, as last computed.
    Engine::Vector3 OwnerTankPosition;
    Engine::Vector3 screenPosition;
    bool InScreen = false;
    HUDInScreen callback;

    // `hudRoot` is the interface layer's object; its rectangle transform is kept (none when it has none).
    void Init(std::int64_t guid, float height, Engine::GameObject* owner, Engine::GameObject* hudRoot);
    // Height and the x and y scale; the z scale is kept.
    void SetScaleAndHeight(float scale, float height);
    // Reports an on/off-screen change once, then follows the anchor while it is on screen.
    void UpdateVisible();
    // Recomputes the anchor and its projection; false without an owner or a main camera.
    bool CheckInScreen();

    // The main camera's projection `p` lies on screen: inside the screen's pixels and in front.
    static bool IsOnScreen(const Engine::Vector3& p);

    void LateUpdate() override;
};

} // namespace Game
