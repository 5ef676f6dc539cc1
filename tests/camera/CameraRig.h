/*
 * Builds the scene the battle-camera tests run on and holds the comparisons shared with the garage
 * tests. A Rig comes with the camera attached but not tuned: a test calls Init, then Follow, then
 * Frames, and reads the results from the public fields behind `battle`. Changes to single tuning
 * values belong after Init, which would overwrite them. Aim reports go from the camera to the
 * AimRecorder that both it and the rig hold. The input device outlives a rig, so the stick is
 * reset on construction and destruction.
 */
#pragma once

// A small battle-camera scene on its own player: an interface camera tagged "UICamera", the main camera
// carrying BattleCamera, and a followed vehicle root. One frame lasts one fixed step.
#include "camera/BattleCamera.h"
#include "engine/app/Screen.h"
#include "engine/input/InputDevice.h"
#include "engine/loop/Player.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"
#include "script/Callbacks.h"
#include "shell/ProjectLayers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CameraTesting {

// The tests' easing numbers follow from this value: a rate of 5 a second covers 5 * 0.02 = 0.1 of
// the gap per frame.
inline constexpr float FRAME = 0.02f;

// What the script would hear.
class AimRecorder : public Game::AimCallback {
public:
    std::vector<std::int64_t> heard;
    void AimChanged(std::int64_t enemyGuid) override { heard.push_back(enemyGuid); }
};

inline void ExpectNear(const Engine::Vector3& actual, const Engine::Vector3& expected, float eps = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Compares the angle between the two, since a quaternion and its negative differ in their
// components but describe the same rotation.
inline void ExpectSameRotation(const Engine::Quaternion& actual, const Engine::Quaternion& expected) {
    EXPECT_LT(Engine::Quaternion::Angle(actual, expected), 0.01f);
}

inline int LayerBit(const char* name) {
    // The mask keeps the shift between 0 and 31, because shifting an int by a negative or larger
    // amount is undefined.
    return 1 << (Engine::LayerMask::NameToLayer(name) & 31);
}

struct Rig {
    std::unique_ptr<Engine::Player> player;
    Engine::Camera* ui = nullptr;
    Engine::GameObject* cameraObject = nullptr;
    Engine::Camera* camera = nullptr;
    Game::BattleCamera* battle = nullptr;
    Engine::GameObject* vehicle = nullptr;
    std::shared_ptr<AimRecorder> aims = std::make_shared<AimRecorder>();
    // The probe's layer.
    int wallLayer = 0;

    Rig() {
        Engine::PlayerOptions options;
        options.frameDelta = FRAME;
        player = std::make_unique<Engine::Player>(options);
        // Has to run before the lookup of "Building" below, which needs the project's layer names.
        Game::InstallProjectLayers();
        Engine::InputDevice::ActiveDevice().Reset();
        wallLayer = Engine::LayerMask::NameToLayer("Building");

        Engine::GameObject* uiObject = Engine::GameObject::Create("UICamera");
        uiObject->SetTag("UICamera");
        ui = uiObject->AddComponent<Engine::Camera>();

        cameraObject = Engine::GameObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<Engine::Camera>();
        battle = cameraObject->AddComponent<Game::BattleCamera>();

        // The name doubles as data: aiming at the vehicle reports it as the id 1234, and Follow
        // passes the same text as the followed name.
        vehicle = Engine::GameObject::Create("1234");
        vehicle->transform()->SetPosition({10.0f, 0.0f, 5.0f});
        vehicle->transform()->SetRotation(Engine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    }
    ~Rig() { Engine::InputDevice::ActiveDevice().Reset(); }

    // Orbit FOV 55, pitch 10, snipe FOV 30 pitch 2 yaw speed 40, watch 17 / 7 / FOV 40 / bearing 225.
    void Init() {
        battle->Init(0, 1 << wallLayer, 0, 55.0f, 10.0f, 100.0f, 100.0f, -30.0f, 30.0f, 0.0f, 30.0f, 2.0f,
                     50.0f, 40.0f, 17.0f, 7.0f, 40.0f, 225.0f, 300.0f, aims);
    }

    // Orbit distance 12 behind the look point 3 m above the vehicle.
    void Follow(std::int32_t mode) { battle->SetFollow(vehicle->transform(), "1234", 12.0f, 3.0f, mode); }

    Engine::GameObject* Wall(const std::string& name, Engine::Vector3 at, Engine::Vector3 size,
                             bool trigger = false) {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->SetLayer(wallLayer);
        go->transform()->SetPosition(at);
        auto* box = go->AddComponent<Engine::BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return go;
    }

    void Frames(int n) { player->RunFrames(n); }
};

} // namespace CameraTesting
