#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>

namespace Engine {
class Image;
class RectTransform;
class Text;
class Transform;
} // namespace Engine

namespace Game {

// The on-screen marker of a capture point: kept on the capture point's projection, clamped `side` pixels
// inside the screen's edges, and mirrored when the point lies behind the camera so that it shows the way.
// Idle while `captruePointId` is 0.
class CapturePointUI : public Engine::Behaviour {
public:
    // 0 means unset.
    std::int32_t captruePointId = 0;
    // Images of the children "Circle1" and "Circle2", text of the child "Text".
    Engine::Ref<Engine::Image> circle1Image;
    Engine::Ref<Engine::Image> circle2Image;
    Engine::Ref<Engine::Text> nameText;
    Engine::Ref<Engine::RectTransform> rectTrans;
    Engine::Ref<Engine::RectTransform> root;
    // The capture point in the world.
    Engine::Ref<Engine::Transform> point;
    // Margin from the screen's edges, in pixels.
    float side = 0.0f;
    Engine::Vector3 screenPosition;
    Engine::Vector2 anchoredPosition;

    void Init(std::int32_t captruePointId, Engine::Transform* point, Engine::Transform* uiRoot, float side);
    // The name from the stored id: 1 is "A", 2 is "B", any other "C".
    void SetNameTextFromCaptureId(std::int32_t capturePointId);
    // Each setter does nothing when its element is missing.
    void SetCircle1Color(const Engine::Color& color);
    void SetCircle2Color(const Engine::Color& color);
    void SetNameTextColor(const Engine::Color& color);
    void SetCircle1Fill(float fillRate);
    void SetCircle2Fill(float fillRate);

    // Runs after the cameras have moved.
    void LateUpdate() override;
};

} // namespace Game
