#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>

namespace Engine {
class Image;
class Transform;
} // namespace Engine

namespace Game {

class PanelBattle;

// An arrow on the battle screen that turns towards an attacker of the player's vehicle. Shown at full
// opacity for ShowTime seconds, it then loses AlphaStep of opacity per frame, reports to the panel when it
// has faded out and goes idle (PointGuid 0, inactive).
class AttackPointer : public Engine::Behaviour {
public:
    // The owner, set when the panel wakes.
    Engine::Ref<PanelBattle> panelBattle;
    Engine::Ref<Engine::Image> Arrow;
    // Child index under the panel's AttackPointerMount, set when the panel wakes.
    std::int32_t Index = 0;
    // Id of the attacker shown; 0 while idle.
    std::int64_t PointGuid = 0;
    Engine::Ref<Engine::Transform> Attacker;
    // The attacked, normally the player's vehicle.
    Engine::Ref<Engine::Transform> Attacked;
    // Seconds at full opacity before fading.
    float ShowTime = 2.0f;
    // Opacity removed per frame while fading.
    float AlphaStep = 0.1f;
    // Keep turning the arrow while shown.
    bool Follow = false;
    // Seconds since Show.
    float TimeGone = 0.0f;

    void Show(std::int64_t guid, Engine::Transform* attacker, Engine::Transform* attacked, float showTime,
              float alphaStep, bool follow);
    // Reports to the panel with PointGuid and Index as they stand, then goes idle.
    void Hiden();
    // Idle at once, without a report.
    void HidenPointer();

    void Update() override;

private:
    // Turns the arrow from the camera's heading towards the attacker, seen from the attacked.
    void TurnArrow();
    // Kept here as well as on the arrow, so a pointer without an arrow still fades out and reports.
    void SetOpacity(float alpha);

    float _opacity = 0.0f;

    // Counts Show calls, so a report whose handler shows this pointer again does not hide it afterwards.
    std::uint32_t _shows = 0;
};

} // namespace Game
