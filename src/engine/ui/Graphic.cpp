#include "engine/ui/Graphic.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Sprite.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

namespace {

std::vector<Graphic*>& Active() {
    static std::vector<Graphic*> graphics;
    return graphics;
}

} // namespace

Graphic::Graphic(const Graphic& other)
    : Behaviour(other), color(other.color), raycastTarget(other.raycastTarget) {}

Graphic::~Graphic() {
    std::erase(Active(), this);
}

RectTransform* Graphic::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

void Graphic::OnEnable() {
    auto& graphics = Active();
    if (std::find(graphics.begin(), graphics.end(), this) == graphics.end()) graphics.push_back(this);
}

void Graphic::OnDisable() {
    std::erase(Active(), this);
}

const std::vector<Graphic*>& Graphic::active() {
    return Active();
}

void Image::SetFillAmount(float value) {
    _fillAmount = std::clamp(value, 0.0f, 1.0f);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    RectTransform* rect = rectTransform();
    if (!rect)
        throw std::logic_error(fmt::format("Image '{}': SetNativeSize needs a rectangle transform", name()));
    rect->sizeDelta = Vector2(sprite->rect().width, sprite->rect().height);
}

void Text::SetFontSize(int value) {
    _fontSize = std::clamp(value, 0, 300);
}

} // namespace Engine
