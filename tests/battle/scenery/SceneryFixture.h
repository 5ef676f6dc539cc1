#pragma once

#include "support/PlayerFixture.h"

#include "engine/anim/Animation.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SceneryTest {

// Runs an action from one of its object's hooks.
struct Hooked : Engine::Behaviour {
    std::function<void()> onEnable, onDisable, onDestroy;
    void OnEnable() override {
        if (onEnable) onEnable();
    }
    void OnDisable() override {
        if (onDisable) onDisable();
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }
};

class SceneryFixture : public PlayerFixture {
public: // rows of a table build their objects through these too
    // A clip as an archive would own it (1000 samples a second), alive for the whole test.
    Engine::AudioClip* Clip(const std::string& name, float seconds) {
        clips.push_back(std::make_unique<Engine::AudioClip>(name, 1, 1000, static_cast<int>(seconds * 1000)));
        return clips.back().get();
    }
    Engine::AudioSource* Sound(Engine::GameObject* go, float seconds = 0.1f) {
        auto* source = go->AddComponent<Engine::AudioSource>();
        source->playOnAwake = false;
        source->clip = Clip("crack", seconds);
        return source;
    }
    // An object with a box collider and a mesh renderer on itself and on one child.
    Engine::GameObject* Prop(const std::string& name, const Engine::Vector3& at = {}) {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->AddComponent<Engine::BoxCollider>();
        go->AddComponent<Engine::MeshRenderer>();
        Engine::GameObject* part = Engine::GameObject::Create(name + "Part");
        part->transform()->SetParent(go->transform(), false);
        part->AddComponent<Engine::BoxCollider>();
        part->AddComponent<Engine::MeshRenderer>();
        return go;
    }
    Engine::GameObject* Hitter(const Engine::Vector3& at) {
        Engine::GameObject* go = Engine::GameObject::Create("Shell");
        go->transform()->SetPosition(at);
        return go;
    }
    // Runs frames until the condition holds (at most `limit` frames); returns the frames run.
    int RunUntil(const std::function<bool()>& done, int limit = 2000) {
        int frames = 0;
        while (!done() && frames < limit) {
            player->RunFrame();
            ++frames;
        }
        return frames;
    }
    static int EnabledCount(Engine::GameObject* root, bool colliders) {
        int n = 0;
        if (colliders) {
            std::vector<Engine::Collider*> found;
            root->GetComponentsInChildren<Engine::Collider>(true, found);
            for (auto* c : found)
                n += c->enabled() ? 1 : 0;
        } else {
            std::vector<Engine::MeshRenderer*> found;
            root->GetComponentsInChildren<Engine::MeshRenderer>(true, found);
            for (auto* r : found)
                n += r->enabled() ? 1 : 0;
        }
        return n;
    }

    std::vector<std::unique_ptr<Engine::AudioClip>> clips;
};

} // namespace SceneryTest
