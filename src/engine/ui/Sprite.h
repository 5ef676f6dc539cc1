#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"

#include <map>
#include <string>
#include <string_view>

namespace Engine {

class Texture2D;

// A rectangle of a texture, in pixels from the texture's bottom-left corner.
class Sprite final : public Object {
public:
    Sprite(std::string name, Rect rect, Ref<Texture2D> texture)
        : Object(std::move(name)), _rect(rect), _texture(std::move(texture)) {}

    const Rect& rect() const { return _rect; }
    // Absent when the atlas's texture did not load.
    Texture2D* texture() const { return _texture.get(); }

private:
    Rect _rect;
    Ref<Texture2D> _texture;
};

// Named sprites cut from one texture. The atlas owns its sprites.
class SpriteAtlas final : public Object {
public:
    explicit SpriteAtlas(std::string name) : Object(std::move(name)) {}
    ~SpriteAtlas() override;
    SpriteAtlas(const SpriteAtlas&) = delete;
    SpriteAtlas& operator=(const SpriteAtlas&) = delete;

    // The sprite of that exact name, or null.
    Sprite* GetSprite(std::string_view name) const;
    int spriteCount() const { return static_cast<int>(_sprites.size()); }
    // Replaces a sprite of the same name.
    void Add(Sprite* sprite);

private:
    std::map<std::string, Sprite*, std::less<>> _sprites;
};

} // namespace Engine
