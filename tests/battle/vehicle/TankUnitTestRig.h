#pragma once

// Small vehicles for the vehicle unit's tests: a root with TankUnit, a hull with a motionless chassis and
// a renderer, a turret (its own node is the yaw node) with a gun pitch node, and fixed-step counting.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/ProjectLayers.h"
#include "shell/TankControlType.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TankUnitTesting {

// A chassis that stays where it is put: the unit's own behaviour is under test, not the drive.
class StillChassis : public Game::ChassisBase {
public:
    void Move() override {}
    void MoveNet() override {}
    void AnimateWheel() override {}
    void AnimateWheelNet() override {}
    void AntiFlipOver() override {}
};

// Counts fixed steps, so tests can step the loop exactly.
class StepCounter : public Engine::Behaviour {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

struct VehicleSpec {
    std::string name = "Tank";
    Engine::Vector3 position;
    std::int64_t guid = 100;
    std::int32_t group = 1;
    std::int16_t objId = 1;
    float viewRange = 50.0f;
    std::int32_t barrierMask = 0;
    std::int32_t controlType = Game::TankControlType::MODE_MODE_GARAGE;
    std::string materialConf = "[0.5, 0.25, 0.75, 0.1, 0.2, 0.3]";
    bool init = true;

    VehicleSpec& At(Engine::Vector3 p) {
        position = p;
        return *this;
    }
    VehicleSpec& Range(float r) {
        viewRange = r;
        return *this;
    }
    VehicleSpec& Mask(std::int32_t m) {
        barrierMask = m;
        return *this;
    }
};

inline VehicleSpec Spec(std::string name, std::int64_t guid, std::int32_t group, std::int16_t objId) {
    VehicleSpec s;
    s.name = std::move(name);
    s.guid = guid;
    s.group = group;
    s.objId = objId;
    return s;
}

struct Vehicle {
    Engine::GameObject* root = nullptr;
    Game::TankUnit* unit = nullptr;
    StillChassis* chassis = nullptr;
    Game::TurretBase* turret = nullptr;
    Engine::Transform* gun = nullptr;
};

inline std::shared_ptr<Engine::Material> LitMaterial() {
    return std::make_shared<Engine::Material>(Engine::Shader::Find("Universal Render Pipeline/Lit"));
}

inline Engine::GameObject* Child(Engine::GameObject* parent, const std::string& name,
                                 Engine::Vector3 local = {}) {
    Engine::GameObject* go = Engine::GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->SetLocalPosition(local);
    return go;
}

// A turret with its renderer and gun node, under `parent`.
inline Game::TurretBase* AddTurret(Engine::GameObject* parent, const std::string& name,
                                   Engine::Transform*& gun) {
    Engine::GameObject* go = Child(parent, name, {0, 1, 0});
    auto* turret = go->AddComponent<Game::TurretBase>();
    auto* renderer = go->AddComponent<Engine::MeshRenderer>();
    renderer->SetSharedMaterial(LitMaterial());
    turret->TurretRender = renderer;
    gun = Child(go, name + "Gun", {0, 0.5f, 0.5f})->transform();
    turret->Gunbase = gun;
    return turret;
}

inline void InitVehicle(Vehicle& v, const VehicleSpec& spec) {
    v.unit->Init(spec.controlType, "Vehicle", spec.objId, spec.guid, spec.group, "1", spec.materialConf,
                 30.0f, 0.5f, 0.1f, 0.5f, 100.0f, 80.0f, 200.0f, 50.0f, 600.0f, 2400.0f, 45.0f, 10.0f, 5.0f,
                 3, 10.0f, -20.0f, 0.0f, "LOS", 30.0f, 60.0f, spec.viewRange, 100.0f, -1, -1,
                 spec.barrierMask);
}

template <class Unit = Game::TankUnit> Vehicle MakeVehicle(const VehicleSpec& spec) {
    Vehicle v;
    v.root = Engine::GameObject::Create(spec.name);
    v.root->transform()->SetPosition(spec.position);
    v.unit = v.root->AddComponent<Unit>();
    Engine::GameObject* hull = Child(v.root, spec.name + "Hull");
    v.chassis = hull->AddComponent<StillChassis>();
    v.chassis->Hull = hull->transform();
    v.chassis->Height = 2.0f;
    auto* body = hull->AddComponent<Engine::MeshRenderer>();
    body->SetSharedMaterial(LitMaterial());
    v.chassis->BodyRender = body;
    v.turret = AddTurret(hull, spec.name + "Turret", v.gun);
    if (spec.init) InitVehicle(v, spec);
    return v;
}

// A player with one fixed step per frame, the project's layers and the vehicle shader; the room table and
// the local player's id are reset around each test.
class VehicleFixture : public PlayerFixture {
protected:
    void SetUp() override {
        options.frameDelta = 0.02f;
        options.fixedDelta = 0.02f;
        PlayerFixture::SetUp();
        Game::InstallProjectLayers();
        Engine::Shader::Register("Shader Graphs/Tank");
        Game::GlobalData::AllRoomObj.clear();
        Game::GlobalData::Guid = 0;
        counter = Engine::GameObject::Create("StepCounter")->AddComponent<StepCounter>();
    }
    void TearDown() override {
        Game::GlobalData::AllRoomObj.clear();
        Game::TankUnit::Main = nullptr;
        PlayerFixture::TearDown();
        Engine::Shader::Unregister("Shader Graphs/Tank");
    }

    // Runs frames until exactly `n` more fixed steps have run (bounded).
    void RunFixedSteps(int n) {
        const int target = counter->steps + n;
        for (int frames = 0; counter->steps < target && frames < 10 * n + 10; ++frames)
            player->RunFrame();
        ASSERT_EQ(counter->steps, target) << "fixed steps did not advance one per frame";
    }

    static void Register(const Vehicle& v) { Game::GlobalData::AddRoomObj(v.unit->ObjId, v.unit); }
    static int Layer(const char* name) { return Engine::LayerMask::NameToLayer(name); }

    StepCounter* counter = nullptr;
};

} // namespace TankUnitTesting
