/*
 * Builds a drivable tank in code, so chassis tests need no content files. A derived fixture
 * adjusts options and calls SetUp, which starts the player and registers the tank shader; a test
 * then calls Make, adds Ground if the wheels need contact, and advances time through the player.
 * Make returns with the chassis wired and tuned but leaves the control type to the test. Since the
 * driving settings are global, a snapshot taken when the fixture is constructed is written back in
 * TearDown, so tests may change them freely.
 */
#pragma once

// A small tracked vehicle on real physics: a 1500 kg box hull with three road wheels per side (front,
// middle, back), one roller per side, two track renderers; and the process-wide driving settings of
// GlobalData put back after each test.
#include "battle/vehicle/ChassisTrackBase.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "support/PlayerFixture.h"

#include <cmath>
#include <memory>
#include <string>

// The GlobalData fields the chassis reads, as they were.
struct ChassisSettings {
    // The member initialisers are the snapshot: they read GlobalData at the moment the object is
    // constructed.
    std::int32_t OpMode = Game::GlobalData::OpMode;
    bool IsBackReverse = Game::GlobalData::IsBackReverse;
    // The order is the contract with Restore, which pairs entries by position. A new setting has
    // to go into both lists at the same place, with the array sizes and the loop bound raised.
    float thresholds[12] = {
        Game::GlobalData::StickZ_Threshold,          Game::GlobalData::Gas_MinThreshold,
        Game::GlobalData::Gas_MaxThreshold,          Game::GlobalData::ForwardStickX_Threshold,
        Game::GlobalData::ForwardSteer_MinThreshold, Game::GlobalData::ForwardSteer_MaxThreshold,
        Game::GlobalData::BackStickX_Threshold,      Game::GlobalData::BackSteer_MinThreshold,
        Game::GlobalData::BackSteer_MaxThreshold,    Game::GlobalData::StickX_Threshold,
        Game::GlobalData::Steer_MinThreshold,        Game::GlobalData::Steer_MaxThreshold};
    // Paired by position with the pointer list n in Restore.
    float net[5] = {Game::GlobalData::RigidbodyDrag, Game::GlobalData::NetHullMove_Sensitivity,
                    Game::GlobalData::NetHullMoveDistance_Threshold,
                    Game::GlobalData::NetHullRotate_Sensitivity, Game::GlobalData::NetHullRotation_Threshold};

    void Restore() const {
        using G = Game::GlobalData;
        G::OpMode = OpMode;
        G::IsBackReverse = IsBackReverse;
        // Entry i must point at the field that thresholds[i] was read from; two swapped lines
        // would compile and quietly exchange two settings for the tests that follow.
        float* t[12] = {
            &G::StickZ_Threshold,        &G::Gas_MinThreshold,          &G::Gas_MaxThreshold,
            &G::ForwardStickX_Threshold, &G::ForwardSteer_MinThreshold, &G::ForwardSteer_MaxThreshold,
            &G::BackStickX_Threshold,    &G::BackSteer_MinThreshold,    &G::BackSteer_MaxThreshold,
            &G::StickX_Threshold,        &G::Steer_MinThreshold,        &G::Steer_MaxThreshold};
        for (int i = 0; i < 12; ++i)
            *t[i] = thresholds[i];
        float* n[5] = {&G::RigidbodyDrag, &G::NetHullMove_Sensitivity, &G::NetHullMoveDistance_Threshold,
                       &G::NetHullRotate_Sensitivity, &G::NetHullRotation_Threshold};
        for (int i = 0; i < 5; ++i)
            *n[i] = net[i];
    }
};

class ChassisFixture : public PlayerFixture {
protected:
    static constexpr float WHEEL_RADIUS = 0.4f;
    static constexpr float HALF_TRACK = 0.9f;
    // Front to back along +z. The index is also the wheel's number in its record and in the names,
    // such as WheelL0 for the left front.
    static constexpr float WHEEL_Z[3] = {1.5f, 0.0f, -1.5f};

    // Plain pointers into the scene, which owns the objects; they are of no use after a Restart or
    // TearDown. In left and right, 0 is the front wheel and 2 the back one.
    struct Vehicle {
        Engine::GameObject* root = nullptr;
        Game::ChassisTrackBase* chassis = nullptr;
        Engine::Rigidbody* body = nullptr;
        Engine::WheelCollider* left[3] = {};
        Engine::WheelCollider* right[3] = {};
    };

    void SetUp() override {
        PlayerFixture::SetUp();
        // Must come before any SetUpMaterial call, which puts this shader on the hull and tracks.
        Engine::Shader::Register("Shader Graphs/Tank");
    }
    void TearDown() override {
        Engine::Shader::Unregister("Shader Graphs/Tank");
        PlayerFixture::TearDown();
        // Written back after the base TearDown, when no more frames of this test can run with the
        // restored values.
        settings.Restore();
        Engine::Physics::SetGravity(Engine::Vector3(0.0f, -9.81f, 0.0f));
    }

    static Engine::GameObject* Ground() {
        auto* go = Engine::GameObject::Create("ground");
        // Centre at -0.5 with a height of 1 puts the top face at y = 0, so heights in the tests
        // are heights above the ground.
        go->transform()->SetPosition(Engine::Vector3(0.0f, -0.5f, 0.0f));
        go->AddComponent<Engine::BoxCollider>()->SetSize(Engine::Vector3(400.0f, 1.0f, 400.0f));
        return go;
    }

    static Engine::Transform* Node(const std::string& name, Engine::Transform* parent,
                                   const Engine::Vector3& at) {
        auto* go = Engine::GameObject::Create(name);
        // Attached without keeping the world pose; the local position set next then places the
        // node relative to its parent.
        go->transform()->SetParent(parent, false);
        go->transform()->SetLocalPosition(at);
        return go->transform();
    }

    static Engine::Renderer* Render(const std::string& name, Engine::Transform* parent) {
        auto* renderer =
            Node(name, parent, Engine::Vector3())->gameObject()->AddComponent<Engine::MeshRenderer>();
        // A new material for each renderer, so hull and tracks start out sharing nothing.
        renderer->SetSharedMaterial(
            std::make_shared<Engine::Material>(Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT)));
        return renderer;
    }

    // The tuning of a light tank: 8 m/s, 45 degrees per second.
    static void Tune(Game::ChassisBase& c) {
        // The arguments are positional. Tests depend on some of them: 2400 is the maximum rpm, of
        // which the sound test takes half, and the 1500 matches the mass Make gives the body.
        c.Init(nullptr, 1500.0f, 0.05f, 0.1f, 850.0f, 500.0f, 3000.0f, 0.0f, 800.0f, 2400.0f, 45.0f, 8.0f,
               15.0f);
    }

    Vehicle Make(const Engine::Vector3& position,
                 const Engine::Quaternion& rotation = Engine::Quaternion::identity) {
        Vehicle v;
        v.root = Engine::GameObject::Create("tank");
        v.root->transform()->SetPositionAndRotation(position, rotation);
        v.body = v.root->AddComponent<Engine::Rigidbody>();
        v.body->SetMass(1500.0f);
        auto* box = v.root->AddComponent<Engine::BoxCollider>();
        box->SetSize(Engine::Vector3(2.0f, 0.6f, 4.0f));
        // Half of the 0.6 height, so the box spans y = 0 to 0.6 and its floor is level with the
        // wheel holders. Wheels of 0.4 m radius reach below it and carry the hull clear of the
        // ground.
        box->SetCenter(Engine::Vector3(0.0f, 0.3f, 0.0f));
        // Hull sits at the root's origin without rotation, which is why the same offset can place
        // a wheel holder under the root and its bone under Hull.
        Engine::Transform* hull = Node("Hull", v.root->transform(), Engine::Vector3());

        auto* c = v.root->AddComponent<Game::ChassisTrackBase>();
        v.chassis = c;
        c->Hull = hull;
        c->Rigidbody = v.body;
        c->BodyRender = Render("Body", hull);
        c->TrackLeftRender = Render("TrackL", hull);
        c->TrackRightRender = Render("TrackR", hull);
        c->Height = 1.2f;
        c->Width = 2.0f;
        c->Length = 4.0f;
        for (int side = 0; side < 2; ++side) {
            const char* s = side == 0 ? "L" : "R";
            const float x = side == 0 ? -HALF_TRACK : HALF_TRACK;
            auto& list = side == 0 ? c->WheelLD : c->WheelRD;
            for (int i = 0; i < 3; ++i) {
                const Engine::Vector3 at(x, 0.0f, WHEEL_Z[i]);
                Engine::Transform* holder =
                    Node(std::string("Wheel") + s + std::to_string(i), v.root->transform(), at);
                auto* collider = holder->gameObject()->AddComponent<Engine::WheelCollider>();
                collider->SetRadius(WHEEL_RADIUS);
                (side == 0 ? v.left : v.right)[i] = collider;
                // The bone is the visible wheel under Hull, which the chassis moves; the collider
                // sits on a separate holder under the root, so animating the bone does not disturb
                // the physics.
                Game::WheelGroundData w(i, Node(std::string("Bone") + s + std::to_string(i), hull, at),
                                        WHEEL_RADIUS);
                w.wheelColliderRoot = holder;
                w.wheelCollider = collider;
                w.trackBone = Node(std::string("Track") + s + std::to_string(i), hull, at);
                // Stored by value, so the record has to be complete before this line.
                list.push_back(w);
            }
            (side == 0 ? c->WheelLU : c->WheelRU)
                .emplace_back(0, Node(std::string("Roller") + s, hull, Engine::Vector3(x, 0.6f, 0.0f)), 0.2f);
        }
        // Copies of the finished records, taken after the loop has filled both lists. Later
        // changes to an entry of WheelLD or WheelRD do not reach them.
        c->FrontWheelL = c->WheelLD.front();
        c->BackWheelL = c->WheelLD.back();
        c->FrontWheelR = c->WheelRD.front();
        c->BackWheelR = c->WheelRD.back();
        Tune(*c);
        return v;
    }

    static Engine::Camera* MainCamera(const Engine::Quaternion& rotation) {
        auto* go = Engine::GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        go->transform()->SetRotation(rotation);
        return go->AddComponent<Engine::Camera>();
    }

    // Smallest angle of an Euler angle read back in [0, 360) from level.
    static float FromLevel(float degrees) { return std::fmin(degrees, 360.0f - degrees); }

    // Counts 60 frames to the second and rounds to the nearest: 2.0 gives 120. With another
    // frameDelta the time differs, at 0.02 s for instance 60 frames last 1.2 s, so such tests
    // count frames themselves.
    void Seconds(float seconds) { player->RunFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }

    // Constructed with the fixture, before SetUp and the test body, so it holds the values from
    // before the test's changes.
    ChassisSettings settings;
};
