#pragma once

#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <string>
#include <vector>

// A fresh player per test and physics settings back to their defaults afterwards (they are process-wide).
class PhysicsFixture : public PlayerFixture {
protected:
    void TearDown() override {
        PlayerFixture::TearDown();
        for (int a = 0; a < 32; ++a)
            for (int b = a; b < 32; ++b)
                Engine::Physics::IgnoreLayerCollision(a, b, false);
        Engine::Physics::SetQueriesHitTriggers(true);
        Engine::Physics::SetGravity(Engine::Vector3(0.0f, -9.81f, 0.0f));
    }

    // A box at `position`; with a mass it gets a rigid body.
    static Engine::GameObject* Box(const std::string& name, const Engine::Vector3& position,
                                   const Engine::Vector3& size, float mass = 0.0f, bool trigger = false) {
        auto* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(position);
        auto* box = go->AddComponent<Engine::BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        if (mass > 0.0f) go->AddComponent<Engine::Rigidbody>()->SetMass(mass);
        return go;
    }
    static Engine::GameObject* Ground() {
        return Box("ground", Engine::Vector3(0.0f, -0.5f, 0.0f), Engine::Vector3(200.0f, 1.0f, 200.0f));
    }
    // Positions and rotations of the objects, component by component, for bit-for-bit comparisons.
    static std::vector<float> Poses(const std::vector<Engine::GameObject*>& objects) {
        std::vector<float> out;
        for (Engine::GameObject* go : objects) {
            const Engine::Vector3 p = go->transform()->position();
            const Engine::Quaternion q = go->transform()->rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    }
    // Runs whole fixed steps (the fixture's frames are 1/60 s, steps 0.02 s).
    void Seconds(float seconds) { player->RunFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
};
