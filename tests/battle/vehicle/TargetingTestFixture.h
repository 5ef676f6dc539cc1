#pragma once

// Small battle scenes for the target search: a local player's vehicle with a turret at the origin looking
// down +z, and box-shaped vehicles and walls placed around it. The grace clock is the test's.
#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/LayerType.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "support/PlayerFixture.h"

#include <cstdint>
#include <string>

class TargetingFixture : public PlayerFixture {
protected:
    static constexpr std::int64_t OWN_GUID = 100;
    static constexpr std::int32_t OWN_GROUP = 1;
    static constexpr std::int32_t ENEMY_GROUP = 2;
    // The yaw node's and the gun base's height above the ground.
    static constexpr float GUN_HEIGHT = 2.0f;

    static inline std::int64_t s_now = 1'000'000;
    static std::int64_t FakeNow() { return s_now; }

    void SetUp() override {
        PlayerFixture::SetUp();
        s_now = 1'000'000;
        Game::LOSAimScanner::SetClock(&FakeNow);
        Game::GlobalData::AllRoomObj.clear();
    }
    void TearDown() override {
        Game::GlobalData::AllRoomObj.clear();
        Game::TankUnit::Main = nullptr;
        Game::LOSAimScanner::SetClock(nullptr);
        PlayerFixture::TearDown();
    }

    // A vehicle whose aimed point is its root: a kinematic body on the root, one box collider on a child.
    template <class Unit = Game::TankUnit>
    Unit* Vehicle(const std::string& name, const Engine::Vector3& position, std::int64_t guid,
                  std::int32_t group, const Engine::Vector3& size = Engine::Vector3(2.0f, 2.0f, 4.0f)) {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(position);
        auto* body = go->AddComponent<Engine::Rigidbody>();
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        auto* unit = go->AddComponent<Unit>();
        unit->Guid = guid;
        unit->Group = group;
        unit->State = Game::TankStateType::ALIVE;
        unit->ObjId = static_cast<std::int16_t>(guid);
        AddPart(unit, "hull", Engine::Vector3::zero, size);
        Game::GlobalData::AddRoomObj(unit->ObjId, Engine::Ref<Game::RoomObject>(unit));
        return unit;
    }

    // Another box collider on the vehicle, at a local position.
    static Engine::GameObject* AddPart(Game::TankUnit* unit, const std::string& name,
                                       const Engine::Vector3& localPosition, const Engine::Vector3& size) {
        auto* part = Engine::GameObject::Create(name);
        part->transform()->SetParent(unit->transform(), false);
        part->transform()->SetLocalPosition(localPosition);
        part->AddComponent<Engine::BoxCollider>()->SetSize(size);
        return part;
    }

    static Engine::GameObject* Wall(const Engine::Vector3& position, const Engine::Vector3& size) {
        auto* go = Engine::GameObject::Create("wall");
        go->transform()->SetPosition(position);
        go->AddComponent<Engine::BoxCollider>()->SetSize(size);
        return go;
    }

    // The local player's vehicle: a low hull at the origin under a yaw node and gun base at GUN_HEIGHT.
    // The turret's fields are set directly; the test calls the searches itself (CanControl stays off).
    Game::TurretBase* OwnTurret(const std::string& aimType, float gunRayLen = 60.0f) {
        own = Vehicle("own", Engine::Vector3::zero, OWN_GUID, OWN_GROUP, Engine::Vector3(3.0f, 1.0f, 5.0f));
        own->ControlType = Game::TankControlType::MODE_OWNER;
        auto* yaw = Engine::GameObject::Create("turret");
        yaw->transform()->SetParent(own->transform(), false);
        yaw->transform()->SetLocalPosition(Engine::Vector3(0.0f, GUN_HEIGHT, 0.0f));
        auto* gun = Engine::GameObject::Create("gunbase");
        gun->transform()->SetParent(yaw->transform(), false);
        auto* turret = yaw->AddComponent<Game::TurretBase>();
        turret->Tank = Engine::Ref<Game::TankUnit>(own);
        turret->Turret = Engine::Ref<Engine::Transform>(yaw->transform());
        turret->Gunbase = Engine::Ref<Engine::Transform>(gun->transform());
        turret->AimType = aimType;
        turret->GunRayLen = gunRayLen;
        turret->GunThresholdUp = -10.0f;
        turret->GunThresholdDown = 10.0f;
        turret->GunThresholdSide = 0.0f;
        turret->LockCount = 2.0f;
        turret->SightBlockLayerMask = Engine::Physics::AllLayers;
        turret->TankAimLayerMask = Engine::Physics::AllLayers;
        turret->ControlType = Game::TankControlType::MODE_OWNER;
        turret->CanControl = false;
        own->Turret = Engine::Ref<Game::TurretBase>(turret);
        if (aimType == "LOS") turret->AddLOSAimScanner();
        return turret;
    }

    // A few frames so the physics world and the trigger events catch up with the placements.
    void Settle(int frames = 3) {
        player->RunFrames(frames);
        Engine::Physics::SyncTransforms();
    }

    Game::TankUnit* own = nullptr;
};
