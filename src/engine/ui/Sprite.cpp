/*
 * Stores an atlas's sprites by name and destroys them when they are replaced or when the atlas
 * goes.
 */
#include "engine/ui/Sprite.h"

namespace Engine {

SpriteAtlas::~SpriteAtlas() {
    for (auto& [name, sprite] : _sprites)
        Object::DestroyImmediate(sprite);
}

Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
    auto it = _sprites.find(name);
    return it == _sprites.end() ? nullptr : it->second;
}

void SpriteAtlas::Add(Sprite* sprite) {
    // Indexing creates a null slot for a new name, which the next line tells apart from a sprite
    // to replace.
    Sprite*& slot = _sprites[sprite->name()];
    // Adding the same sprite again must not destroy it, hence the comparison.
    if (slot && slot != sprite) Object::DestroyImmediate(slot);
    slot = sprite;
}

} // namespace Engine
