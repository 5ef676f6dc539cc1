#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "ui/GunAimPointer.h"

namespace Engine {
class Image;
} // namespace Engine

namespace Game {

// A gun-aim pointer drawn as a circle that turns to the aim colour on a living enemy.
class GunAimPointerCircle : public GunAimPointer {
public:
    Engine::Ref<Engine::Image> Circle;
    Engine::Color IdleColor{0.0f, 1.0f, 0.0f, 1.0f};
    Engine::Color AimColor{1.0f, 0.0f, 0.0f, 1.0f};

    // The base Show, then aimed when the unit is a living enemy.
    void Show(TankUnit* unit, const Engine::Vector3& position) override;
    // Recolours the circle only when the look changes.
    void SetAimed(bool Aimed) override;
};

} // namespace Game
