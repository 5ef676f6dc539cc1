#pragma once

// Small scenes for the straight shot: a muzzle, a bare shot object, boxes on its path. Every frame runs
// exactly one fixed step of STEP seconds, so a test counts steps in frames.
#include "battle/projectile/Bullet.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/BulletType.h"
#include "shell/TankStateType.h"
#include "support/PlayerFixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BulletFixture : public PlayerFixture {
protected:
    static constexpr float STEP = 0.02f;
    using Hits = Engine::Reflect::OwnedList<std::vector<Engine::RaycastHit>>;

    void SetUp() override {
        options.frameDelta = STEP;
        options.fixedDelta = STEP;
        PlayerFixture::SetUp();
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        clips.clear();
    }
    // A fresh scene for the next row of a table.
    void Fresh() { Restart(options); }

    static Engine::Transform* Muzzle(const Engine::Vector3& at = Engine::Vector3::zero,
                                     const Engine::Quaternion& rotation = Engine::Quaternion::identity) {
        auto* go = Engine::GameObject::Create("muzzle");
        go->transform()->SetPosition(at);
        go->transform()->SetRotation(rotation);
        return go->transform();
    }

    // A bare shot object, Init already run.
    static Game::Bullet* Shot(const std::string& name = "shot") {
        auto* bullet = Engine::GameObject::Create(name)->AddComponent<Game::Bullet>();
        bullet->Init();
        return bullet;
    }

    // A firing vehicle with nothing on it.
    static Game::TankUnit* Vehicle(const std::string& name = "tank") {
        auto* unit = Engine::GameObject::Create(name)->AddComponent<Game::TankUnit>();
        unit->State = Game::TankStateType::ALIVE;
        return unit;
    }

    // A thin box across the +z line at `z`, 4 m wide.
    static Engine::BoxCollider* Plate(const std::string& name, float z, int layer = 0, bool trigger = false) {
        auto* go = Engine::GameObject::Create(name);
        go->SetLayer(layer);
        go->transform()->SetPosition(Engine::Vector3(0.0f, 0.0f, z));
        auto* box = go->AddComponent<Engine::BoxCollider>();
        box->SetSize(Engine::Vector3(4.0f, 4.0f, 0.1f));
        box->SetIsTrigger(trigger);
        Engine::Physics::SyncTransforms();
        return box;
    }

    static void Fire(Game::Bullet* shot, Engine::Transform* muzzle, float velocity, float gunLength,
                     std::int32_t mask = Engine::Physics::AllLayers,
                     std::int32_t type = Game::BulletType::COMMON,
                     const Engine::Vector3& target = Engine::Vector3::zero, Game::TankUnit* tank = nullptr) {
        shot->Set(tank, 1, type, mask, velocity, gunLength, muzzle, target);
    }

    // What a C++ handler saw in one call.
    struct Call {
        std::int32_t count = 0;
        std::vector<std::string> names;
        std::vector<float> distances;
    };
    // A handler that records every call and answers `accept`.
    Game::HandleCollide Recorder(bool accept = false) {
        return [this, accept](Hits hits, std::int32_t count) {
            Call call;
            call.count = count;
            for (std::int32_t i = 0; i < count; ++i) {
                const Engine::RaycastHit& hit = (*hits)[static_cast<std::size_t>(i)];
                call.names.push_back(hit.collider() ? hit.collider()->name() : "<none>");
                call.distances.push_back(hit.distance());
            }
            calls.push_back(std::move(call));
            return accept;
        };
    }

    Engine::AudioSource* Sound(Engine::GameObject* go, const std::string& clipName, float seconds = 10.0f) {
        auto* source = go->AddComponent<Engine::AudioSource>();
        if (!clipName.empty() || seconds > 0.0f) {
            clips.push_back(
                std::make_unique<Engine::AudioClip>(clipName, 1, 1000, static_cast<int>(1000 * seconds)));
            source->clip = clips.back().get();
        }
        source->playOnAwake = false;
        return source;
    }

    std::vector<Call> calls;
    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};
