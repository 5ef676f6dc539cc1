#include "battle/scenery/CapturePoint.h"

#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "util/GameUtil.h"

namespace Game {

namespace {
constexpr const char* kTint = "_TintColor";
}

void CapturePoint::Start() {
    if (!_collected) Collect();
}

void CapturePoint::Collect() {
    _collected = true;
    GameUtil::FixShaders(gameObject());
    Circle = GameUtil::Child(gameObject(), "circle");
    CircleMaterial = nullptr;
    if (Engine::GameObject* circle = Circle.get())
        if (Engine::Renderer* mesh = circle->GetComponent<Engine::Renderer>())
            CircleMaterial = mesh->material();
    Line = GameUtil::Child(gameObject(), "Line Renderers");
    LineRenderers.clear();
    LineRendererMaterials.clear();
    if (Engine::GameObject* line = Line.get()) {
        std::vector<Engine::LineRenderer*> found;
        line->GetComponentsInChildren<Engine::LineRenderer>(true, found);
        LineRenderers.assign(found.begin(), found.end());
        for (Engine::LineRenderer* renderer : found)
            LineRendererMaterials.push_back(renderer->material());
    }
}

void CapturePoint::SetPosition(float x, float y, float z) {
    transform()->SetPosition(Engine::Vector3(x, y, z));
}

void CapturePoint::SetColor(const Engine::Color& color) {
    if (!_collected) Collect();
    if (CircleMaterial) CircleMaterial->SetColor(kTint, color);
    for (const Engine::Ref<Engine::LineRenderer>& line : LineRenderers)
        if (line) {
            line->startColor = color;
            line->endColor = color;
        }
    for (const std::shared_ptr<Engine::Material>& material : LineRendererMaterials)
        if (material) material->SetColor(kTint, color);
}

} // namespace Game
