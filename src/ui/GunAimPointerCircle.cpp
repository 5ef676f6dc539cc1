#include "ui/GunAimPointerCircle.h"

#include "battle/vehicle/TankUnit.h"
#include "engine/ui/Graphic.h"
#include "shell/GlobalData.h"
#include "shell/TankStateType.h"

namespace Game {

void GunAimPointerCircle::Show(TankUnit* unit, const Engine::Vector3& position) {
    const Engine::Ref<GunAimPointerCircle> self(this);
    GunAimPointer::Show(unit, position);
    // Activation runs other components' hooks, which may destroy this pointer or change its unit.
    if (!self) return;
    const TankUnit* shown = Unit.get();
    SetAimed(shown && shown->State != TankStateType::DESTROY && shown->Group != GlobalData::GroupId);
}

void GunAimPointerCircle::SetAimed(bool aimed) {
    if (aimed == Aimed) return;
    Aimed = aimed;
    if (Engine::Image* circle = Circle.get()) circle->color = aimed ? AimColor : IdleColor;
}

} // namespace Game
