#include "engine/ui/Mask.h"

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"

namespace Engine {

bool Mask::IsRaycastLocationValid(const Vector2& screenPoint) const {
    const auto* rect = dynamic_cast<const RectTransform*>(gameObject()->transform());
    return rect && RectTransformUtility::RectangleContainsScreenPoint(*rect, screenPoint);
}

bool Mask::Reaches(const Transform& t, const Vector2& screenPoint) {
    for (const Transform* up = t.parent(); up; up = up->parent()) {
        const Mask* mask = up->gameObject()->GetComponent<Mask>();
        if (mask && mask->isActiveAndEnabled() && !mask->IsRaycastLocationValid(screenPoint)) return false;
    }
    return true;
}

namespace {

ENGINE_DECLARE(Mask) {
    DeclareComponent<Mask>("Engine.Mask")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Mask::showMaskGraphic>("showMaskGraphic")
        .Authored()
        .Method<&Mask::IsRaycastLocationValid>("IsRaycastLocationValid", {"screenPoint"});
}

} // namespace

} // namespace Engine
