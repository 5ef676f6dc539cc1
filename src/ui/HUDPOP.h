#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Engine {
class GameObject;
class RectTransform;
class Text;
} // namespace Engine

namespace Game {

class HUDPOPCallback;

// A floating pop-up text: shown by `Set`, it rises at `displaySpeed` pixels per second and fades out over
// `displaySecond`; then it tells `callback` "Over" every frame until the scripts end it with `Over()`.
// The scripts pool it; idle, it is parked far below the screen.
class HUDPOP : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Text> text;
    Engine::Color color{1, 1, 1, 1};
    float displaySecond = 0.0f;
    // Upward drift in pixels per second.
    float displaySpeed = 0.0f;
    float showSecond = 0.0f;
    // The world anchor, moved with the drift.
    Engine::Vector3 worldPosition;
    std::shared_ptr<HUDPOPCallback> callback;
    Engine::Ref<Engine::RectTransform> popRoot;
    Engine::Vector3 screenPosition;
    bool InScreen = false;
    bool Show = false;

    // `popRoot` is the pop-up layer's object; its rectangle transform is kept (none when it has none).
    void Init(Engine::GameObject* popRoot, std::shared_ptr<HUDPOPCallback> callback);
    void Set(const std::string& text, std::int32_t textSize, float colorR, float colorG, float colorB,
             float colorA, float displaySecond, float displaySpeed, float posX, float posY, float posZ);
    // Idle again: parked 60000 pixels below the screen.
    void Over();

    // Runs after the cameras have moved.
    void LateUpdate() override;
};

} // namespace Game
