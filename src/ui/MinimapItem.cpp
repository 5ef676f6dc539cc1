/*
 * Turns world coordinates into a place on the minimap and moves an icon there. SetWorldPoint only
 * records the wanted place in localPosition; Update closes the gap frame by frame, while Show
 * jumps to it. Init sets the scale and looks up the image that the colour and sprite setters need.
 */
#include "ui/MinimapItem.h"

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"

namespace Game {

void MinimapItem::Init(float size, float minimapSize, float lerpSpeed) {
    this->size = size;
    this->minimapSize = minimapSize;
    this->lerpSpeed = lerpSpeed;
    MiniHull = GetComponent<Engine::RectTransform>();
    image = GetComponent<Engine::Image>();
}

void MinimapItem::SetWorldPoint(float x, float z) {
    // With size 200 and minimapSize 130, a world x of 100 gives 65 * 0.5 = 32.5. Size must not be
    // 0, and points beyond it land outside the map, as nothing is clamped.
    localPosition = Engine::Vector2(minimapSize * 0.5f * (x / size), minimapSize * 0.5f * (z / size));
}

void MinimapItem::Show(float x, float z) {
    SetWorldPoint(x, z);
    gameObject()->SetActive(true);
    transform()->SetLocalPosition(Engine::Vector3(localPosition.x, localPosition.y, 0.0f));
}

void MinimapItem::Hiden() {
    gameObject()->SetActive(false);
}

void MinimapItem::Update() {
    Engine::Transform* t = transform();
    const Engine::Vector3 from = t->localPosition();
    // At lerpSpeed 5 a frame of 0.02 s covers a tenth of the remaining gap. The clamp stops a long
    // frame from overshooting.
    const float k = Engine::Mathf::Clamp01(lerpSpeed * Engine::Time::deltaTime());
    t->SetLocalPosition(Engine::Vector3(from.x + (localPosition.x - from.x) * k,
                                        from.y + (localPosition.y - from.y) * k, 0.0f));
}

void MinimapItem::SetSize(float x, float y) {
    // The fallback lookup lets this work before Init has filled MiniHull.
    Engine::RectTransform* rect = MiniHull ? MiniHull.get() : GetComponent<Engine::RectTransform>();
    if (rect) {
        rect->SetSizeDelta(Engine::Vector2(x, y));
    }
}

void MinimapItem::SetColor(float r, float g, float b, float a) {
    SetColor(Engine::Color(r, g, b, a));
}

void MinimapItem::SetColor(const Engine::Color& color) {
    if (Engine::Image* icon = image.get()) icon->color = color;
}

void MinimapItem::SetSprite(Engine::Sprite* img) {
    if (Engine::Image* icon = image.get()) icon->sprite = img;
}

} // namespace Game
