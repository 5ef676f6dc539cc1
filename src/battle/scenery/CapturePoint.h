#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <vector>

namespace Engine {
class GameObject;
class LineRenderer;
class Material;
} // namespace Engine

namespace Game {

// The coloured ring of a capture zone: the child "circle" (a mesh) and the line renderers below the child
// "Line Renderers", recoloured together as the zone changes hands.
class CapturePoint : public Engine::Behaviour {
public:
    Engine::Ref<Engine::GameObject> Circle;
    std::shared_ptr<Engine::Material> CircleMaterial; // the circle mesh's own material instance
    Engine::Ref<Engine::GameObject> Line;
    std::vector<Engine::Ref<Engine::LineRenderer>> LineRenderers;
    std::vector<std::shared_ptr<Engine::Material>> LineRendererMaterials; // their own instances, same order

    void SetPosition(float x, float y, float z);
    // "_TintColor" of the circle's and the lines' materials, and the lines' start and end colours.
    void SetColor(const Engine::Color& color);

    void Start() override;

private:
    // Start's look-up; a colour set before Start looks up first.
    void Collect();
    bool _collected = false;
};

} // namespace Game
