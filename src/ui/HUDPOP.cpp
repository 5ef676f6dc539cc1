/*
 * Runs a timed pop-up text anchored in the world. Init supplies the label, layer and callback, Set
 * fills in one message and starts it, and LateUpdate ages, fades and lifts it. When the time is up
 * LateUpdate only notifies the callback; Show stays set until Over is called.
 */
#include "ui/HUDPOP.h"

#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "script/Callbacks.h"
#include "ui/HUD.h"

#include <algorithm>

namespace Game {

void HUDPOP::Init(Engine::GameObject* popRoot, std::shared_ptr<HUDPOPCallback> callback) {
    text = GetComponent<Engine::Text>();
    this->popRoot = popRoot ? popRoot->GetComponent<Engine::RectTransform>() : nullptr;
    this->callback = std::move(callback);
}

void HUDPOP::Set(const std::string& text, std::int32_t textSize, float colorR, float colorG, float colorB,
                 float colorA, float displaySecond, float displaySpeed, float posX, float posY, float posZ) {
    color = Engine::Color(colorR, colorG, colorB, colorA);
    if (Engine::Text* label = this->text.get()) {
        label->SetFontSize(textSize);
        label->text = text;
        label->color = color;
    }
    worldPosition = Engine::Vector3(posX, posY, posZ);
    this->displaySecond = displaySecond;
    this->displaySpeed = displaySpeed;
    if (Engine::Camera* camera = Engine::Camera::main()) {
        screenPosition = camera->WorldToScreenPoint(worldPosition);
        transform()->SetPosition(screenPosition);
    }
    Show = true;
}

void HUDPOP::Over() {
    Show = false;
    // The elapsed time is reset here and not in Set, so a reused pop-up gets its full time only
    // after Over. A second Set during display keeps the time already spent.
    showSecond = 0.0f;
    screenPosition.y = -60000.0f;
    transform()->SetPosition(screenPosition);
}

void HUDPOP::LateUpdate() {
    if (!Show) return;
    const float dt = Engine::Time::deltaTime();
    showSecond += dt;
    // A displaySecond of 0 fails this test on the first late frame and goes straight to the
    // handler.
    if (showSecond < displaySecond) {
        Engine::Camera* camera = Engine::Camera::main();
        InScreen = popRoot && camera && HUD::IsOnScreen(camera->WorldToScreenPoint(worldPosition));
        // With a displaySecond of 2, the alpha is 0.75 after half a second; off screen the text
        // turns fully transparent while its time runs on.
        const float alpha = InScreen ? 1.0f - std::max(0.0f, showSecond / displaySecond) : 0.0f;
        if (Engine::Text* label = text.get()) label->color = Engine::Color(color.r, color.g, color.b, alpha);
        if (!camera) return;
        // Rise from where the anchor is on screen now, so the drift holds while the camera moves.
        Engine::Vector3 p = camera->WorldToScreenPoint(worldPosition);
        p.y += dt * displaySpeed;
        // Writes the lifted point back as the new anchor, at the same depth, so the rise adds up
        // over the frames: at 50 pixels per second a frame of 0.02 s adds 1 pixel.
        worldPosition = camera->ScreenToWorldPoint(p);
        screenPosition = p;
        transform()->SetPosition(p);
        return;
    }
    // The handler may end, replace or destroy this pop-up; nothing here is touched after it.
    if (const std::shared_ptr<HUDPOPCallback> handler = callback) handler->Over();
}

} // namespace Game
