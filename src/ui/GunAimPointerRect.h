#pragma once

#include "engine/core/Ref.h"
#include "ui/GunAimPointer.h"

namespace Engine {
class Image;
} // namespace Engine

namespace Game {

// A gun-aim pointer drawn as a rectangle; the scripts style its image.
class GunAimPointerRect : public GunAimPointer {
public:
    Engine::Ref<Engine::Image> Rect;
};

} // namespace Game
