#pragma once

#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "shell/GlobalData.h"
#include "shell/TurretAimType.h"
#include "ui/AttackPointer.h"
#include "ui/GunAimPointerCircle.h"
#include "ui/GunAimPointerRect.h"
#include "ui/PanelBattle.h"

#include <cstdint>
#include <string>
#include <vector>

// An 800 x 600 screen, a main camera at the origin looking along +z, and a battle panel laid out like the
// template: a default circle pointer and four rectangle lock pointers under one mount, four attack pointers
// with arrows under the other, all idle (inactive). Fresh() starts a new player for each row of a table.
// The script machine is there for the tests that drive the panel from a script.
class PanelBattleFixture : public LuaFixture {
protected:
    static constexpr int kLockPointers = 4;
    static constexpr int kAttackPointers = 4;

    void SetUp() override {
        LuaFixture::SetUp();
        Fresh();
    }
    void TearDown() override {
        Game::GlobalData::ClearAllUnits();
        LuaFixture::TearDown();
    }

    void Fresh(float frameDelta = 1.0f / 60.0f) {
        Game::GlobalData::ClearAllUnits();
        Game::GlobalData::GroupId = 1;
        Restart(Engine::PlayerOptions{.frameDelta = frameDelta});
        Engine::Screen::SetResolution(800, 600);
        Engine::GameObject* cam = Engine::GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<Engine::Camera>();
        panel = MakePanel();
    }

    static Engine::GameObject* Child(const std::string& name, Engine::GameObject* parent, bool active = true) {
        Engine::GameObject* go = Engine::GameObject::CreateUI(name);
        go->transform()->SetParent(parent->transform());
        go->SetActive(active);
        return go;
    }

    Game::PanelBattle* MakePanel() {
        Engine::GameObject* root = Engine::GameObject::CreateUI("PanelBattle");
        root->SetActive(false);
        Engine::GameObject* aim = Child("GunAimPointMount", root);
        Engine::GameObject* def = Child("DefaultAimPointer", aim, false);
        auto* circle = def->AddComponent<Game::GunAimPointerCircle>();
        circle->IsDefault = true;
        circle->Circle = def->AddComponent<Engine::Image>();
        for (int i = 0; i < kLockPointers; ++i)
            Child("LockPointer" + std::to_string(i), aim, false)->AddComponent<Game::GunAimPointerRect>();
        Engine::GameObject* attack = Child("AttackPointerMount", root);
        for (int i = 0; i < kAttackPointers; ++i) {
            Engine::GameObject* go = Child("AttackPointer" + std::to_string(i), attack, false);
            go->AddComponent<Game::AttackPointer>()->Arrow = go->AddComponent<Engine::Image>();
        }
        Engine::GameObject* adi = Child("ADI", root);
        auto* p = root->AddComponent<Game::PanelBattle>();
        p->GunAimPointMount = aim->GetComponent<Engine::RectTransform>();
        p->AttackPointerMount = attack->GetComponent<Engine::RectTransform>();
        p->ADI = adi->GetComponent<Engine::RectTransform>();
        p->ADIHull = Child("ADIHull", adi)->GetComponent<Engine::RectTransform>();
        p->ADITurret = Child("ADITurret", adi)->GetComponent<Engine::RectTransform>();
        root->SetActive(true); // wakes the panel
        return p;
    }

    // A vehicle entered in the room table; inactive, so none of its own loops run.
    static Game::TankUnit* Vehicle(std::int16_t objId, std::int32_t group = 2, std::int32_t state = 0) {
        Engine::GameObject* go = Engine::GameObject::Create("Tank" + std::to_string(objId));
        go->SetActive(false);
        auto* unit = go->AddComponent<Game::TankUnit>();
        unit->ObjId = objId;
        unit->Group = group;
        unit->State = state;
        Game::GlobalData::AddRoomObj(objId, unit);
        return unit;
    }

    // A turret holding a search result, as the target search leaves it.
    static Game::TurretBase* Turret(const std::string& aimType,
                                    const std::vector<std::pair<std::int16_t, Engine::Vector3>>& aims = {}) {
        Engine::GameObject* go = Engine::GameObject::Create("Turret");
        go->SetActive(false);
        auto* turret = go->AddComponent<Game::TurretBase>();
        turret->AimType = aimType;
        turret->DefaultAimPoint = Engine::Vector3(0, 1, 50);
        for (const auto& [id, point] : aims)
            turret->AimPoints[id] = point;
        return turret;
    }

    // The used lock pointers' vehicle ids, in pool order (0 for an idle pointer).
    std::vector<int> LockUnits() const {
        std::vector<int> ids;
        for (const auto& p : panel->GunAimPointers)
            ids.push_back(p->Unit ? p->Unit->ObjId : 0);
        return ids;
    }
    std::vector<bool> LockActive() const {
        std::vector<bool> active;
        for (const auto& p : panel->GunAimPointers)
            active.push_back(p->gameObject()->activeSelf());
        return active;
    }

    Engine::Camera* camera = nullptr;
    Game::PanelBattle* panel = nullptr;
};
