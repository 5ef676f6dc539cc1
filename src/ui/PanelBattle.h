#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {
class RectTransform;
class Transform;
} // namespace Engine

namespace Game {

class AttackPointer;
class GunAimPointer;
class IPanelBattleCallback;
class TankUnit;
class TurretBase;

// The battle screen's interface panel. Its gun-aim and attack pointers are the template's children under
// the two mounts, pooled when the panel wakes; nothing is created while the battle runs. Shows where the
// local player's turret aims after each target search, arrows towards attackers that fade and report to the
// scripts, and an attitude indicator of the hull's and turret's bearing relative to the camera.
class PanelBattle : public Engine::Behaviour {
public:
    // The panel last woken; absent until then and once it is gone.
    static inline Engine::Ref<PanelBattle> Instance;

    // Layer of the head-up displays, for the scripts. Qualified: the field shares the type's name.
    Engine::Ref<Engine::RectTransform> HUD;
    Engine::Ref<Engine::RectTransform> GunAimPointMount;
    Engine::Ref<Engine::RectTransform> AttackPointerMount;
    // The mount's child whose IsDefault is set (the last such child).
    Engine::Ref<GunAimPointer> DefaultAimPointer;
    // Root of the attitude indicator, for the scripts.
    Engine::Ref<Engine::RectTransform> ADI;
    Engine::Ref<Engine::RectTransform> ADIHull;
    Engine::Ref<Engine::RectTransform> ADITurret;
    // The local player's vehicle; absent until SetTank.
    Engine::Ref<TankUnit> Tank;
    // All attack pointers, in child order.
    std::vector<Engine::Ref<AttackPointer>> AttackPointers;
    // All non-default gun-aim pointers, in child order.
    std::vector<Engine::Ref<GunAimPointer>> GunAimPointers;
    std::shared_ptr<IPanelBattleCallback> callback;
    // Not used by the panel.
    Engine::Vector2 GunAimPointScreenPosition;

    void SetTank(TankUnit* tank);

    AttackPointer* GetAttackPointer(std::int32_t index) const;
    // The first with PointGuid 0.
    AttackPointer* GetIdleAttackPointer() const;
    AttackPointer* GetUsedAttackPointer(std::int64_t guid) const;
    // Every showing pointer goes idle without a report.
    void HideAllAttackPointer();
    // The first without a Unit.
    GunAimPointer* GetIdleGunAimPointer() const;
    // The first whose Unit's ObjId equals objId taken as a 16-bit id.
    GunAimPointer* GetUsedGunAimPointer(std::int32_t objId) const;
    // Shows the turret's last search: the default pointer for a line-of-sight turret, one pointer per held
    // target otherwise.
    void UpdateTurretAimPointers(TurretBase* turret);
    // The pointer already showing guid, else an idle one, shown and activated; null when all are in use.
    AttackPointer* ShowAttackPointer(std::int64_t guid, Engine::Transform* attacker, Engine::Transform* attacked,
                                     float showTime, float alphaStep, bool follow);
    // Tells the scripts "AttackPointerHiden" with the pointer's PointGuid and Index.
    void AttackPointerOver(AttackPointer* pointer);

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void UpdateAttitude();
};

} // namespace Game
