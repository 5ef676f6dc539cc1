#include "engine/ui/Sprite.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Engine {

std::shared_ptr<Sprite> Sprite::Shared(Sprite* asset) {
    if (!asset) return nullptr;
    auto owner = asset->weak_from_this().lock();
    if (!owner) throw std::invalid_argument(fmt::format("Sprite '{}' is not a shared asset", asset->name()));
    return owner;
}

Sprite::Sprite(std::string name, std::string textureName, const Rect& rect, const Vector2& pivot,
               float pixelsPerUnit)
    : Object(std::move(name)), _texture(std::move(textureName)), _rect(rect), _pivot(pivot),
      _pixelsPerUnit(pixelsPerUnit) {
    if (rect.width < 0.0f || rect.height < 0.0f)
        throw std::invalid_argument(fmt::format("Sprite '{}': rect size must not be negative, got {}x{}",
                                                this->name(), rect.width, rect.height));
    if (!(pixelsPerUnit > 0.0f))
        throw std::invalid_argument(
            fmt::format("Sprite '{}': pixelsPerUnit must be positive, got {}", this->name(), pixelsPerUnit));
}

void SpriteAtlas::Add(std::shared_ptr<Sprite> sprite) {
    if (!sprite) throw std::invalid_argument(fmt::format("SpriteAtlas '{}': Add: sprite is null", name()));
    const std::string key = sprite->name();
    if (!_sprites.emplace(key, std::move(sprite)).second)
        throw std::invalid_argument(
            fmt::format("SpriteAtlas '{}': a sprite named '{}' exists already", name(), key));
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view spriteName) const {
    const auto it = _sprites.find(spriteName);
    return it == _sprites.end() ? nullptr : it->second;
}

int SpriteAtlas::GetSprites(std::vector<std::shared_ptr<Sprite>>& out) const {
    out.clear();
    for (const auto& [key, sprite] : _sprites)
        out.push_back(sprite);
    return static_cast<int>(out.size());
}

bool SpriteAtlas::CanBindTo(const Sprite& sprite) const {
    const auto it = _sprites.find(sprite.name());
    return it != _sprites.end() && it->second.get() == &sprite;
}

namespace R = Reflect;

ENGINE_DECLARE(Sprite) {
    R::Class<Sprite>("Engine.Sprite")
        .NoFactory()
        .Property<&Sprite::rect>("rect")
        .Property<&Sprite::pivot>("pivot")
        .Property<&Sprite::pixelsPerUnit>("pixelsPerUnit")
        .Property<&Sprite::textureName>("textureName")
        .Field<&Sprite::border>("border");
}

ENGINE_DECLARE(SpriteAtlas) {
    R::Class<SpriteAtlas>("Engine.SpriteAtlas")
        .NoFactory()
        .Property<&SpriteAtlas::spriteCount>("spriteCount")
        .Method("GetSprite",
                [](const SpriteAtlas& a, std::string_view name) { return a.GetSprite(name).get(); })
        .Method("CanBindTo", [](const SpriteAtlas& a, const Sprite* s) { return s && a.CanBindTo(*s); });
}

} // namespace Engine
