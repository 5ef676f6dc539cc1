/*
 * Tracks an anchor above the owner and places the display on its projection. Init and LateUpdate
 * both go through UpdateVisible, which has CheckInScreen refresh the projection, compares the
 * result with InScreen, and then reports and moves.
 */
#include "ui/HUD.h"

#include "engine/app/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"

namespace Game {

void HUD::Init(std::int64_t guid, float height, Engine::GameObject* owner, Engine::GameObject* hudRoot) {
    this->owner = owner;
    this->hudRoot = hudRoot ? hudRoot->GetComponent<Engine::RectTransform>() : nullptr;
    this->guid = guid;
    Height = height;
    // Places the display at once; the owner and Height must be stored by now, as the anchor is
    // computed from them.
    UpdateVisible();
}

void HUD::SetScaleAndHeight(float scale, float height) {
    Height = height;
    Engine::Transform* t = transform();
    t->SetLocalScale(Engine::Vector3(scale, scale, t->localScale().z));
}

bool HUD::IsOnScreen(const Engine::Vector3& p) {
    // The edges count as inside, but a depth of 0 does not. The depth test is needed because a
    // point behind the camera can also project to pixels within the screen.
    return p.x >= 0.0f && p.x <= static_cast<float>(Engine::Screen::width()) && p.y >= 0.0f &&
           p.y <= static_cast<float>(Engine::Screen::height()) && p.z > 0.0f;
}

bool HUD::CheckInScreen() {
    Engine::GameObject* target = owner.get();
    Engine::Camera* camera = Engine::Camera::main();
    if (!target || !camera) return false;
    OwnerTankPosition = target->transform()->position() + Engine::Vector3(0.0f, Height, 0.0f);
    screenPosition = camera->WorldToScreenPoint(OwnerTankPosition);
    return IsOnScreen(screenPosition);
}

void HUD::UpdateVisible() {
    // Without an owner InScreen keeps its value and the callback hears nothing.
    if (!owner) return;
    const bool s = CheckInScreen();
    if (s != InScreen) {
        // Stored before the handler runs, so a nested UpdateVisible with the same result does not
        // report the change again.
        InScreen = s;
        if (callback) {
            // The handler may replace itself or destroy this display: call a copy (only on a change) and
            // look again afterwards.
            const HUDInScreen handler = callback;
            const Engine::Ref<HUD> self(this);
            handler(s);
            if (!self) return;
        }
    }
    if (InScreen) transform()->SetPosition(screenPosition);
}

void HUD::LateUpdate() {
    UpdateVisible();
}

} // namespace Game
