#pragma once

// A small vehicle for the turret tests: a root with a TankUnit whose aim the test sets, a yaw node with the
// base turret 2 m up, a gun base 1 m ahead of it with muzzles, a main camera, and equipment turrets on
// their own nodes when a test mounts one.
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "shell/TurretAimType.h"
#include "support/PlayerFixture.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace TurretTest {

// A vehicle whose aim (GetLOSAimPosition) is what the test says.
class AimTank : public Game::TankUnit {
public:
    std::int32_t AimObjId = 0;
    Engine::Vector3 Aim;
    void GetLOSAimPosition(std::int32_t& objId, Engine::Vector3& aimPoint) override {
        objId = AimObjId;
        aimPoint = Aim;
    }
};

// The gun's tilt about its local x axis in degrees, (-180, 180], positive down.
inline float Tilt(const Engine::Quaternion& q) {
    return 2.0f * std::atan2(q.x, q.w) * Engine::Mathf::Rad2Deg;
}

// A heading in (-180, 180].
inline float Signed(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

struct Limits {
    float down = 10.0f;
    float up = -15.0f;
    float gunSpeed = 1000.0f;
    float turretSpeed = 1000.0f;
};

class TurretFixture : public PlayerFixture {
protected:
    static constexpr float GUN_RAY_LEN = 50.0f;

    void SetUp() override {
        PlayerFixture::SetUp();
        savedOpMode = Game::GlobalData::OpMode;
        savedNet[0] = Game::GlobalData::NetTurretRotate_Sensitivity;
        savedNet[1] = Game::GlobalData::NetTurretRotate_Threshold;
        savedNet[2] = Game::GlobalData::NetGunRotate_Sensitivity;
        savedNet[3] = Game::GlobalData::NetGunRotate_Threshold;
        Game::GlobalData::OpMode = 0;
    }
    void TearDown() override {
        Game::GlobalData::OpMode = savedOpMode;
        Game::GlobalData::NetTurretRotate_Sensitivity = savedNet[0];
        Game::GlobalData::NetTurretRotate_Threshold = savedNet[1];
        Game::GlobalData::NetGunRotate_Sensitivity = savedNet[2];
        Game::GlobalData::NetGunRotate_Threshold = savedNet[3];
        Game::GlobalData::AllRoomObj.clear();
        Game::TankUnit::Main = nullptr;
        PlayerFixture::TearDown();
    }

    static Engine::Camera* MainCamera(float yaw = 0.0f) {
        auto* go = Engine::GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->transform()->SetRotation(Engine::Quaternion::Euler(10.0f, yaw, 0.0f));
        return go->AddComponent<Engine::Camera>();
    }

    static Engine::Transform* Node(const std::string& name, Engine::Transform* parent,
                                   const Engine::Vector3& localPosition) {
        auto* go = Engine::GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent, false);
        go->transform()->SetLocalPosition(localPosition);
        return go->transform();
    }

    // The vehicle with its base turret, not yet initialised. Muzzles sit 3 m, 3.5 m, ... ahead of the gun
    // base.
    AimTank* Tank(const std::string& name = "tank", std::int32_t muzzles = 2) {
        tank = Engine::GameObject::Create(name)->AddComponent<AimTank>();
        tank->State = Game::TankStateType::ALIVE;
        yaw = Node("turret", tank->transform(), Engine::Vector3(0.0f, 2.0f, 0.0f));
        gun = Node("gunbase", yaw, Engine::Vector3(0.0f, 0.0f, 1.0f));
        turret = yaw->gameObject()->AddComponent<Game::TurretBase>();
        turret->Gunbase = gun;
        for (std::int32_t i = 0; i < muzzles; ++i)
            turret->Muzzles.emplace_back(
                Node("muzzle" + std::to_string(i), gun, Engine::Vector3(0.0f, 0.0f, 3.0f + 0.5f * i)));
        tank->Turret = turret;
        return tank;
    }

    void Init(Game::TurretBase* t, std::int32_t controlType,
              const std::string& aimType = Game::TurretAimType::LOS, const Limits& limits = {}) {
        tank->ControlType = controlType;
        t->Init(tank, 2, limits.down, limits.up, 0.0f, aimType, limits.gunSpeed, limits.turretSpeed, 100.0f,
                GUN_RAY_LEN, Engine::Physics::AllLayers, Engine::Physics::AllLayers);
        t->SetCanControl(true);
    }

    // The vehicle with an initialised base turret.
    Game::TurretBase* Mounted(std::int32_t controlType, const std::string& aimType = Game::TurretAimType::LOS,
                              const Limits& limits = {}) {
        Tank();
        Init(turret, controlType, aimType, limits);
        return turret;
    }

    // An equipment turret of kind T on its own node under the vehicle, with its own gun base; not
    // initialised.
    template <class T> T* Equipment(const std::string& name = "equip") {
        Engine::Transform* node = Node(name, tank->transform(), Engine::Vector3(0.0f, 2.0f, 0.0f));
        auto* equip = node->gameObject()->AddComponent<T>();
        equip->Gunbase = Node(name + "_gunbase", node, Engine::Vector3(0.0f, 0.0f, 1.0f));
        return equip;
    }

    AimTank* tank = nullptr;
    Game::TurretBase* turret = nullptr;
    Engine::Transform* yaw = nullptr;
    Engine::Transform* gun = nullptr;

private:
    std::int32_t savedOpMode = 0;
    float savedNet[4] = {};
};

} // namespace TurretTest
