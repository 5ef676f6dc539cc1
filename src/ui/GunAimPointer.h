#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class RectTransform;
} // namespace Engine

namespace Game {

class TankUnit;

// A marker on the battle screen at the point where the local player's turret aims. Idle (no `Unit`, the
// object inactive) or used; each late frame a used pointer follows its point's projection, snapping to it
// when it comes onto the screen and gliding afterwards, and parks outside the visible area while the point
// is off screen.
class GunAimPointer : public Engine::Behaviour {
public:
    // Anchored position that parks a pointer outside the visible area.
    static constexpr float PARKED_Y = 9999.0f;

    // The vehicle marked; absent while idle (the default pointer may show a point without one).
    Engine::Ref<TankUnit> Unit;
    // World point marked; zero while idle.
    Engine::Vector3 TargetPoint;
    bool Aimed = false;
    // Last projection of TargetPoint: pixels from the bottom-left corner, z the depth in front of the camera.
    Engine::Vector3 ScreenPosition;
    // Last parking position written while off screen.
    Engine::Vector2 AnchoredPosition;
    // The pointer's own rectangle transform, taken when it wakes.
    Engine::Ref<Engine::RectTransform> _transform;
    // On screen in the last late frame.
    bool InScreen = false;
    // Set in the interface template on the panel's one default pointer.
    bool IsDefault = false;
    // For the scripts.
    Engine::Ref<Engine::RectTransform> Root;

    // ---- Virtual operations, in slot order.

    // Marks `position` (on `unit`, which may be absent) and activates the pointer.
    virtual void Show(TankUnit* unit, const Engine::Vector3& position);
    // The "aimed" look; nothing here.
    virtual void SetAimed(bool Aimed);

    // Deactivates; Unit and TargetPoint stay, so the pointer is not idle.
    void Hiden();
    // An active pointer becomes idle: no unit, zero point, inactive. An inactive one is left as it is.
    void Disable();

    void Awake() override;
    void LateUpdate() override;
};

} // namespace Game
