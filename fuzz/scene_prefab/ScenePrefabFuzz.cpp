// Prefab and scene documents with the game's own component types, against the sample's assets.
// Oracles: a document that does not load is an ObjectTreeError and leaves no object behind; a prefab that
// loads is copied and destroyed, and a scene built and torn down, back to the objects there were before.
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Kept for the whole run (never freed, so the leak check at exit still sees them held).
std::map<std::string, Engine::Object*, std::less<>>& Assets() {
    static auto* assets = new std::map<std::string, Engine::Object*, std::less<>>();
    return *assets;
}

Engine::AssetContext Context(std::string document) {
    Engine::AssetContext context;
    context.document = std::move(document);
    context.resolveAsset = [](std::string_view name) -> Engine::Object* {
        const auto it = Assets().find(name);
        return it == Assets().end() ? nullptr : it->second;
    };
    return context;
}

// The sample's assets by file name and by asset name, each after what it names, in as many passes as
// their references to each other need.
void LoadSampleAssets() {
    std::vector<std::filesystem::path> pending;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TANK_SAMPLE_BUNDLES)) {
        const std::string ext = Engine::AssetDecoders::Extension(entry.path().string());
        if (entry.is_regular_file() && ext != ".scene" && ext != ".json" && ext != ".lua")
            pending.push_back(entry.path());
    }
    std::map<std::filesystem::path, std::string> why;
    for (bool progress = true; progress;) {
        progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            std::ifstream in(*it, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            try {
                Engine::Object* asset =
                    Engine::AssetDecoders::Decode(it->string(), bytes, Context(it->string()));
                Assets().emplace(it->filename().string(), asset);
                Assets().emplace(Engine::AssetDecoders::AssetName(it->string()), asset);
                it = pending.erase(it);
                progress = true;
            } catch (const std::runtime_error& e) {
                why[*it] = e.what();
                ++it;
            }
        }
    }
    std::fprintf(stderr, "fuzz_scene_prefab: %zu sample asset names; not loaded:\n", Assets().size());
    for (const auto& p : pending)
        std::fprintf(stderr, "  %s\n", why[p].c_str());
}

// The shape of a hierarchy: names, component types and children, depth first.
std::string Shape(const Engine::GameObject& go) {
    std::string out = go.name() + "{";
    for (const Engine::Component* c : go.components())
        out += typeid(*c).name() + std::string(",");
    for (int i = 0; i < go.transform()->childCount(); ++i)
        out += Shape(*go.transform()->GetChild(i)->gameObject());
    return out + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Engine::GameObject* holder = [] {
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        new Engine::Player();
        LoadSampleAssets();
        // Copies go under an inactive object: they are made and freed, but no game code runs.
        Engine::GameObject* go = Engine::GameObject::Create("FuzzCopies");
        go->SetActive(false);
        return go;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Engine::AssetContext context = Context("fuzz");
    const std::size_t live = Engine::Object::LiveCount();
    try {
        Engine::GameObject* prefab = Engine::ObjectTree::BuildPrefab(text, context);
        Engine::GameObject* copy = Engine::GameObject::Instantiate(*prefab, holder->transform());
        if (!copy || copy == prefab) __builtin_trap();
        // A copy has every object and component of its template; the name gets the copy's suffix.
        if (Shape(*copy) != Shape(*prefab).replace(0, prefab->name().size(), copy->name())) __builtin_trap();
        Engine::Object::DestroyImmediate(copy);
        Engine::Object::DestroyImmediate(prefab);
    } catch (const Engine::ObjectTreeError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    if (Engine::Object::LiveCount() != live) __builtin_trap();
    {
        Engine::Scene scene("fuzz");
        try {
            // Built as a check is: nothing activates, so the game's components never run.
            for (Engine::GameObject* root : Engine::ObjectTree::BuildScene(text, context, scene, false))
                Engine::Object::DestroyImmediate(root);
        } catch (const Engine::ObjectTreeError& e) {
            if (std::string(e.what()).empty()) __builtin_trap();
        }
        if (scene.rootCount() != 0) __builtin_trap();
    }
    if (Engine::Object::LiveCount() != live) __builtin_trap();
    return 0;
}
