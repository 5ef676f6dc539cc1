#pragma once

#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A rectangle of a texture, in the texture's pixels from the bottom-left.
class Sprite final : public Object, public std::enable_shared_from_this<Sprite> {
public:
    // The shared owner of a sprite handed over as a plain pointer; null for null. Throws
    // std::invalid_argument when nothing shares it.
    static std::shared_ptr<Sprite> Shared(Sprite* sprite);
    // Throws std::invalid_argument for a negative size or pixelsPerUnit that is not positive.
    Sprite(std::string name, std::string textureName, const Rect& rect,
           const Vector2& pivot = Vector2(0.5f, 0.5f), float pixelsPerUnit = 100.0f);

    const std::string& textureName() const { return _texture; }
    const Rect& rect() const { return _rect; }
    // Normalised within the rect.
    const Vector2& pivot() const { return _pivot; }
    float pixelsPerUnit() const { return _pixelsPerUnit; }
    // Left, bottom, right, top border in pixels, for sliced images.
    Vector4 border;

protected:
    void DestroyNow() override { MarkDestroyed(); }

private:
    std::string _texture;
    Rect _rect;
    Vector2 _pivot;
    float _pixelsPerUnit;
};

// Sprites packed together, by name.
class SpriteAtlas final : public Object {
public:
    explicit SpriteAtlas(std::string name) : Object(std::move(name)) {}
    // Throws std::invalid_argument when the sprite is null or its name is taken.
    void Add(std::shared_ptr<Sprite> sprite);
    // Null when the atlas has none of that name.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    int spriteCount() const { return static_cast<int>(_sprites.size()); }
    // In name order; returns the count.
    int GetSprites(std::vector<std::shared_ptr<Sprite>>& out) const;
    bool CanBindTo(const Sprite& sprite) const;

protected:
    void DestroyNow() override { MarkDestroyed(); }

private:
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> _sprites;
};

} // namespace Engine
