/*
 * Drives a pointer that marks a world point on the screen. Show stores the target and activates
 * the object, LateUpdate places it from TargetPoint alone, and Hiden or Disable deactivates it.
 * InScreen carries over from one late frame to the next and decides between a jump and a glide.
 */
#include "ui/GunAimPointer.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/HUD.h"

namespace Game {

void GunAimPointer::Show(TankUnit* unit, const Engine::Vector3& position) {
    Unit = unit;
    TargetPoint = position;
    // The target is stored first, so hooks run by the activation already see the new unit and
    // point.
    if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
}

void GunAimPointer::SetAimed(bool) {}

void GunAimPointer::Hiden() {
    if (gameObject()->activeSelf()) gameObject()->SetActive(false);
}

void GunAimPointer::Disable() {
    if (!gameObject()->activeSelf()) return;
    Unit = nullptr;
    TargetPoint = Engine::Vector3::zero;
    gameObject()->SetActive(false);
}

void GunAimPointer::Awake() {
    _transform = GetComponent<Engine::RectTransform>();
}

void GunAimPointer::LateUpdate() {
    Engine::Camera* camera = Engine::Camera::main();
    if (!camera) return;
    ScreenPosition = camera->WorldToScreenPoint(TargetPoint);
    const Engine::Vector3& s = ScreenPosition;
    Engine::Transform* t = transform();
    if (HUD::IsOnScreen(s)) {
        if (InScreen) {
            // The old position keeps the weight k.
            const float k = Engine::Mathf::Clamp01(Engine::Time::deltaTime() * 10.0f);
            const Engine::Vector3 p = t->position();
            t->SetPosition(Engine::Vector3(s.x + (p.x - s.x) * k, s.y + (p.y - s.y) * k, 0.0f));
        } else {
            t->SetPosition(s);
        }
        InScreen = true;
        return;
    }
    // Makes the next on-screen frame take the snapping branch; otherwise the pointer would glide
    // in from its parking place.
    InScreen = false;
    AnchoredPosition = Engine::Vector2(0.0f, PARKED_Y);
    if (Engine::RectTransform* rect = _transform.get()) rect->SetAnchoredPosition(AnchoredPosition);
}

} // namespace Game
