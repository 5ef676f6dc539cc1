// The battle panel and its pointers as scripts and content see them.
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "script/Callbacks.h"
#include "ui/AttackPointer.h"
#include "ui/GunAimPointer.h"
#include "ui/GunAimPointerCircle.h"
#include "ui/GunAimPointerRect.h"
#include "ui/PanelBattle.h"

namespace Game {

// Each string is the name scripts and content use, kept apart from the C++ identifier, so renaming
// a member leaves its string as it was, and changing a string breaks whatever refers to it.
// Authored() qualifies the field just before it; a field inserted between the two would take the
// mark over. The inner braces let each block reuse the alias T for another type.
ENGINE_DECLARE(PanelBattleExports) {
    {
        using T = PanelBattle;
        // The marked fields are the layers, mounts and indicator parts laid out in the template.
        // DefaultAimPointer and the two pointer lists carry no mark because the panel gathers them
        // from the children of the mounts when it wakes, and Tank stays absent until SetTank.
        // Instance is static, so scripts reach the panel through the type.
        Engine::DeclareComponent<T>("Game.PanelBattle")
            .Base<Engine::Behaviour>()
            .StaticField<&T::Instance>("Instance")
            .Field<&T::HUD>("HUD")
            .Authored()
            .Field<&T::GunAimPointMount>("GunAimPointMount")
            .Authored()
            .Field<&T::AttackPointerMount>("AttackPointerMount")
            .Authored()
            .Field<&T::DefaultAimPointer>("DefaultAimPointer")
            .Field<&T::ADI>("ADI")
            .Authored()
            .Field<&T::ADIHull>("ADIHull")
            .Authored()
            .Field<&T::ADITurret>("ADITurret")
            .Authored()
            .Field<&T::Tank>("Tank")
            .Field<&T::AttackPointers>("AttackPointers")
            .Field<&T::GunAimPointers>("GunAimPointers")
            .Field<&T::callback>("callback")
            .Field<&T::GunAimPointScreenPosition>("GunAimPointScreenPosition")
            .Method<&T::SetTank>("SetTank", {"tank"})
            .Method<&T::GetAttackPointer>("GetAttackPointer", {"index"})
            .Method<&T::GetIdleAttackPointer>("GetIdleAttackPointer")
            .Method<&T::GetUsedAttackPointer>("GetUsedAttackPointer", {"guid"})
            .Method<&T::HideAllAttackPointer>("HideAllAttackPointer")
            .Method<&T::GetIdleGunAimPointer>("GetIdleGunAimPointer")
            .Method<&T::GetUsedGunAimPointer>("GetUsedGunAimPointer", {"objId"})
            .Method<&T::UpdateTurretAimPointers>("UpdateTurretAimPointers", {"turret"})
            .Method<&T::ShowAttackPointer>("ShowAttackPointer",
                                           {"guid", "attacker", "attacked", "showTime", "alphaStep", "follow"})
            .Method<&T::AttackPointerOver>("AttackPointerOver", {"pointer"});
    }
    {
        using T = GunAimPointer;
        // IsDefault is authored because it decides which child of the mount becomes the panel's
        // DefaultAimPointer instead of joining the pool. Unit doubles as the in-use mark: the
        // panel takes a pointer without a Unit as idle. This entry stands before the circle and
        // rect pointers, which name it as their base.
        Engine::DeclareComponent<T>("Game.GunAimPointer")
            .Base<Engine::Behaviour>()
            .StaticField<&T::PARKED_Y>("PARKED_Y")
            .Field<&T::Unit>("Unit")
            .Field<&T::TargetPoint>("TargetPoint")
            .Field<&T::Aimed>("Aimed")
            .Field<&T::ScreenPosition>("ScreenPosition")
            .Field<&T::AnchoredPosition>("AnchoredPosition")
            .Field<&T::_transform>("_transform")
            .Field<&T::InScreen>("InScreen")
            .Field<&T::IsDefault>("IsDefault")
            .Authored()
            .Field<&T::Root>("Root")
            .Authored()
            .Method<&T::Show>("Show", {"unit", "position"})
            .Method<&T::SetAimed>("SetAimed", {"Aimed"})
            .Method<&T::Hiden>("Hiden")
            .Method<&T::Disable>("Disable");
    }
    {
        using T = GunAimPointerCircle;
        // Adds the circle's own authored fields; Show, SetAimed, Hiden and Disable are declared on
        // the base entry.
        Engine::DeclareComponent<T>("Game.GunAimPointerCircle")
            .Base<GunAimPointer>()
            .Field<&T::Circle>("Circle")
            .Authored()
            .Field<&T::IdleColor>("IdleColor")
            .Authored()
            .Field<&T::AimColor>("AimColor")
            .Authored();
    }
    // A single field needs no alias, so this one has no block of its own.
    Engine::DeclareComponent<GunAimPointerRect>("Game.GunAimPointerRect")
        .Base<GunAimPointer>()
        .Field<&GunAimPointerRect::Rect>("Rect")
        .Authored();
    {
        using T = AttackPointer;
        // PointGuid 0 marks a pointer as idle, which is what the panel's search for a free one
        // tests. Show takes the same six arguments in the same order as the panel's
        // ShowAttackPointer, so a change to one list belongs in the other. ShowTime, AlphaStep and
        // Follow are authored and also arrive as arguments of Show.
        Engine::DeclareComponent<T>("Game.AttackPointer")
            .Base<Engine::Behaviour>()
            .Field<&T::panelBattle>("panelBattle")
            .Field<&T::Arrow>("Arrow")
            .Authored()
            .Field<&T::Index>("Index")
            .Field<&T::PointGuid>("PointGuid")
            .Field<&T::Attacker>("Attacker")
            .Field<&T::Attacked>("Attacked")
            .Field<&T::ShowTime>("ShowTime")
            .Authored()
            .Field<&T::AlphaStep>("AlphaStep")
            .Authored()
            .Field<&T::Follow>("Follow")
            .Authored()
            .Field<&T::TimeGone>("TimeGone")
            .Method<&T::Show>("Show", {"guid", "attacker", "attacked", "showTime", "alphaStep", "follow"})
            .Method<&T::Hiden>("Hiden")
            .Method<&T::HidenPointer>("HidenPointer");
    }
}

} // namespace Game
