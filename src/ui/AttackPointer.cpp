/*
 * Turns an arrow towards an attacker, holds it, fades it and reports the end to the panel. Show
 * fills the state and makes the arrow opaque; Update counts time, lowers the opacity and calls
 * Hiden once it is used up; Hiden reports first and then clears the state through HidenPointer. A
 * PointGuid of 0 marks the idle state, in which Update does nothing.
 */
#include "ui/AttackPointer.h"

#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"
#include "ui/PanelBattle.h"
#include "util/GameUtil.h"

namespace Game {

namespace {

Engine::Vector3 Flat(Engine::Vector3 v) {
    v.y = 0.0f;
    return v.normalized();
}

} // namespace

void AttackPointer::Show(std::int64_t guid, Engine::Transform* attacker, Engine::Transform* attacked,
                         float showTime, float alphaStep, bool follow) {
    // HidenPointer deactivates the game object and Show does not activate it, so that is left to
    // the caller.
    ++_shows;
    TimeGone = 0.0f;
    PointGuid = guid;
    Attacker = attacker;
    Attacked = attacked;
    ShowTime = showTime;
    AlphaStep = alphaStep;
    Follow = follow;
    TurnArrow();
    SetOpacity(1.0f);
}

void AttackPointer::Hiden() {
    const Engine::Ref<AttackPointer> self(this);
    const std::uint32_t shows = _shows;
    if (PanelBattle* panel = panelBattle.get()) panel->AttackPointerOver(this);
    // The report may have destroyed this pointer, or shown it again for another attack.
    if (!self || _shows != shows) return;
    HidenPointer();
}

void AttackPointer::HidenPointer() {
    TimeGone = 0.0f;
    PointGuid = 0;
    Attacker = nullptr;
    Attacked = nullptr;
    SetOpacity(0.0f);
    gameObject()->SetActive(false);
}

void AttackPointer::Update() {
    if (PointGuid == 0) return;
    TimeGone += Engine::Time::deltaTime();
    if (TimeGone >= ShowTime) {
        // The step is per frame, whatever its length: with AlphaStep 0.25 the opacity goes 0.75,
        // 0.5, 0.25, 0, and the fourth frame reports.
        SetOpacity(_opacity - AlphaStep);
        if (_opacity <= 0.0f) {
            const Engine::Ref<AttackPointer> self(this);
            Hiden();
            if (!self) return;
        }
    }
    // After going idle Attacker is empty, so TurnArrow returns early; if the report showed the
    // pointer again, the arrow turns for the new attack.
    if (Follow) TurnArrow();
}

void AttackPointer::TurnArrow() {
    const Engine::Transform* attacker = Attacker.get();
    const Engine::Transform* attacked = Attacked.get();
    if (!attacker || !attacked) return;
    const Engine::Camera* camera = Engine::Camera::main();
    if (!camera) return;
    // Height is dropped from both directions, so only the difference in heading turns the arrow.
    const Engine::Vector3 v = Flat(attacker->position() - attacked->position());
    const Engine::Vector3 f = Flat(camera->transform()->forward());
    transform()->SetLocalRotation(Engine::Quaternion::Euler(0.0f, 0.0f, GameUtil::AngleSigned(v, f, Engine::Vector3::up)));
}

void AttackPointer::SetOpacity(float alpha) {
    _opacity = alpha;
    if (Engine::Image* arrow = Arrow.get()) arrow->color.a = alpha;
}

} // namespace Game
