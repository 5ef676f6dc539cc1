#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Image;
class RectTransform;
class Sprite;
} // namespace Engine

namespace Game {

// An icon on the minimap: world x and z from -size to +size map onto the map's width, centred on the
// world origin. `Show` snaps the icon to its place; afterwards it glides towards each new point.
class MinimapItem : public Engine::Behaviour {
public:
    // The wanted icon position, in map units.
    Engine::Vector2 localPosition;
    Engine::Ref<Engine::RectTransform> MiniHull;
    Engine::Ref<Engine::Image> image;
    // World half-extent mapped onto the map.
    float size = 200.0f;
    // The map's width in interface units.
    float minimapSize = 130.0f;
    float lerpSpeed = 5.0f;

    void Init(float size, float minimapSize, float lerpSpeed);
    void SetSize(float x, float y);
    // Both forms do nothing without an image.
    void SetColor(float r, float g, float b, float a);
    void SetColor(const Engine::Color& color);
    void SetSprite(Engine::Sprite* img);
    void Show(float x, float z);
    void Hiden();
    virtual void SetWorldPoint(float x, float z);

    // Moves the icon towards `localPosition`.
    void Update() override;
};

} // namespace Game
