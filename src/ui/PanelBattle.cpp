#include "ui/PanelBattle.h"

#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TargetSearchHook.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "script/Callbacks.h"
#include "shell/GlobalData.h"
#include "shell/TankControlType.h"
#include "shell/TurretAimType.h"
#include "ui/AttackPointer.h"
#include "ui/GunAimPointer.h"
#include "util/GameUtil.h"

#include <memory>

namespace Game {

namespace {

void AfterTargetSearch(TurretBase& turret) {
    // A computer driver's search is its own: the pointers show the local player's aim only.
    if (const TankUnit* tank = turret.Tank.get(); tank && tank->ControlType == TankControlType::MODE_AI) return;
    if (PanelBattle* panel = PanelBattle::Instance.get()) panel->UpdateTurretAimPointers(&turret);
}

// The vehicle with that room id, or null when the id names no vehicle.
TankUnit* RoomVehicle(std::int16_t objId) {
    const auto found = GlobalData::AllRoomObj.find(objId);
    if (found == GlobalData::AllRoomObj.end()) return nullptr;
    return dynamic_cast<TankUnit*>(found->second.get());
}

// Rebinds every shared material of the mesh renderers below `root` (inactive ones too) to the loaded shader
// of the same name.
void FixMeshShaders(Engine::GameObject* root) {
    std::vector<Engine::MeshRenderer*> renderers;
    root->GetComponentsInChildren<Engine::MeshRenderer>(true, renderers);
    for (Engine::MeshRenderer* r : renderers)
        for (const auto& material : r->sharedMaterials())
            if (material && material->shader())
                if (auto loaded = Engine::Shader::Find(material->shader()->name()))
                    material->SetShader(std::move(loaded));
}

float BearingToCamera(const Engine::Transform& node, const Engine::Vector3& cameraForward) {
    return GameUtil::AngleSigned(node.forward(), cameraForward, Engine::Vector3::up);
}

} // namespace

void PanelBattle::Awake() {
    Instance = this;
    TargetSearchHook::SetListener(&AfterTargetSearch);

    GunAimPointers.clear();
    if (Engine::RectTransform* mount = GunAimPointMount.get())
        for (int i = 0; i < mount->childCount(); ++i) {
            GunAimPointer* pointer = mount->GetChild(i)->GetComponent<GunAimPointer>();
            if (!pointer) continue;
            if (pointer->IsDefault)
                DefaultAimPointer = pointer;
            else
                GunAimPointers.emplace_back(pointer);
        }

    AttackPointers.clear();
    if (Engine::RectTransform* mount = AttackPointerMount.get())
        for (int i = 0; i < mount->childCount(); ++i) {
            AttackPointer* pointer = mount->GetChild(i)->GetComponent<AttackPointer>();
            if (!pointer) continue;
            pointer->panelBattle = this;
            pointer->Index = i;
            AttackPointers.emplace_back(pointer);
        }

    FixMeshShaders(gameObject());
}

void PanelBattle::OnDestroy() {
    // Instance goes null by itself; the vehicles stop calling once no panel is left to hear them.
    if (!Instance || Instance.get() == this) TargetSearchHook::SetListener(nullptr);
}

void PanelBattle::SetTank(TankUnit* tank) {
    Tank = tank;
}

AttackPointer* PanelBattle::GetAttackPointer(std::int32_t index) const {
    for (const auto& p : AttackPointers)
        if (p && p->Index == index) return p.get();
    return nullptr;
}

AttackPointer* PanelBattle::GetIdleAttackPointer() const {
    return GetUsedAttackPointer(0);
}

AttackPointer* PanelBattle::GetUsedAttackPointer(std::int64_t guid) const {
    for (const auto& p : AttackPointers)
        if (p && p->PointGuid == guid) return p.get();
    return nullptr;
}

void PanelBattle::HideAllAttackPointer() {
    const Engine::Ref<PanelBattle> self(this);
    // By index: hiding deactivates, and the hooks that runs may change anything.
    for (std::size_t i = 0; self && i < AttackPointers.size(); ++i)
        if (AttackPointer* p = AttackPointers[i].get(); p && p->PointGuid > 0) p->HidenPointer();
}

GunAimPointer* PanelBattle::GetIdleGunAimPointer() const {
    for (const auto& p : GunAimPointers)
        if (p && !p->Unit) return p.get();
    return nullptr;
}

GunAimPointer* PanelBattle::GetUsedGunAimPointer(std::int32_t objId) const {
    const auto id = static_cast<std::int16_t>(objId);
    for (const auto& p : GunAimPointers)
        if (p && p->Unit && p->Unit->ObjId == id) return p.get();
    return nullptr;
}

void PanelBattle::UpdateTurretAimPointers(TurretBase* turret) {
    if (!turret) return;
    // Showing and hiding pointers (de)activates objects, and the hooks that runs may destroy the panel or
    // the turret or change the aim table: every step looks both up again and walks the table by key.
    const Engine::Ref<PanelBattle> self(this);
    const Engine::Ref<TurretBase> aiming(turret);
    const bool los = turret->AimType == TurretAimType::LOS;

    for (std::size_t i = 0; i < GunAimPointers.size(); ++i) {
        GunAimPointer* p = GunAimPointers[i].get();
        if (!p) continue;
        // A pointer whose vehicle is gone marks nothing any more: it is freed like one no longer aimed.
        const TankUnit* unit = p->Unit.get();
        if (los || !unit || !aiming->AimPoints.contains(unit->ObjId)) p->Disable();
        if (!self || !aiming) return;
    }

    if (los) {
        GunAimPointer* pointer = DefaultAimPointer.get();
        if (!pointer) return;
        if (aiming->AimPoints.empty()) {
            pointer->Show(nullptr, aiming->DefaultAimPoint);
            return;
        }
        const auto& [objId, point] = *aiming->AimPoints.begin();
        if (TankUnit* vehicle = RoomVehicle(objId)) pointer->Show(vehicle, point);
        return;
    }

    if (GunAimPointer* pointer = DefaultAimPointer.get()) {
        pointer->Disable();
        if (!self || !aiming) return;
    }
    for (auto it = aiming->AimPoints.begin(); it != aiming->AimPoints.end();) {
        const std::int16_t objId = it->first;
        const Engine::Vector3 point = it->second;
        GunAimPointer* pointer = GetUsedGunAimPointer(objId);
        if (!pointer) pointer = GetIdleGunAimPointer();
        TankUnit* vehicle = pointer ? RoomVehicle(objId) : nullptr;
        if (vehicle) {
            pointer->Show(vehicle, point);
            if (!self || !aiming) return;
        }
        it = aiming->AimPoints.upper_bound(objId);
    }
}

AttackPointer* PanelBattle::ShowAttackPointer(std::int64_t guid, Engine::Transform* attacker,
                                              Engine::Transform* attacked, float showTime, float alphaStep,
                                              bool follow) {
    AttackPointer* pointer = GetUsedAttackPointer(guid);
    if (!pointer) pointer = GetIdleAttackPointer();
    if (!pointer) return nullptr;
    pointer->Show(guid, attacker, attacked, showTime, alphaStep, follow);
    const Engine::Ref<AttackPointer> shown(pointer);
    pointer->gameObject()->SetActive(true);
    // Activation runs the object's hooks; a pointer they destroy is not handed out.
    return shown.get();
}

void PanelBattle::AttackPointerOver(AttackPointer* pointer) {
    if (!pointer || !callback) return;
    // The handler may replace the callback or destroy the panel: call through a held copy.
    const std::shared_ptr<IPanelBattleCallback> listener = callback;
    listener->AttackPointerHiden(pointer->PointGuid, pointer->Index);
}

void PanelBattle::LateUpdate() {
    UpdateAttitude();
}

void PanelBattle::UpdateAttitude() {
    const TankUnit* tank = Tank.get();
    const Engine::Camera* camera = Engine::Camera::main();
    if (!tank || !camera) return;
    const Engine::Vector3 c = camera->transform()->forward();
    if (Engine::RectTransform* needle = ADIHull.get())
        if (const ChassisBase* chassis = tank->Chassis.get())
            if (const Engine::Transform* hull = chassis->Hull.get())
                needle->SetLocalRotation(Engine::Quaternion::Euler(0.0f, 0.0f, BearingToCamera(*hull, c)));
    if (Engine::RectTransform* needle = ADITurret.get())
        if (const TurretBase* turret = tank->GetCurTurret())
            if (const Engine::Transform* yaw = turret->Turret.get())
                needle->SetLocalRotation(Engine::Quaternion::Euler(0.0f, 0.0f, BearingToCamera(*yaw, c)));
}

} // namespace Game
