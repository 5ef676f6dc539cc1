#pragma once

#include "engine/math/Quaternion.h"
#include "ui/MinimapItem.h"

namespace Game {

class TankUnit;

// The minimap icon of a vehicle: the hull icon turns with the hull's bearing and its child "MiniTurret"
// with the turret's bearing relative to the hull.
class MinimapPlayer : public MinimapItem {
public:
    // Child "MiniTurret" of the hull icon.
    Engine::Ref<Engine::RectTransform> MiniTurret;
    Engine::Ref<TankUnit> Tank;
    Engine::Quaternion MiniHullLocalRotation;
    Engine::Quaternion MiniTurretLocalRotation;

    void Init(float size, float minimapSize, float lerpSpeed, TankUnit* tank);
    // Only replaces `Tank`.
    void SetTurret(TankUnit* tank);
    void Show(float x, float z);
    // Nothing while `Tank` is absent.
    void SetWorldPoint(float x, float z) override;

    void Update() override;
};

} // namespace Game
