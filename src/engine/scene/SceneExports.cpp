// Layers and scenes as scripts see them.
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
namespace R = Reflect;

namespace {

// A script's view of a scene. Scenes are replaced (NewActiveScene), so the view is checked against the
// current world's scenes on every use instead of holding a pointer that may dangle.
struct ScriptScene {
    // Compared but not dereferenced, so it may outlive its scene. Left null, it matches neither
    // scene and Get throws.
    const Scene* scene = nullptr;

    Scene& Get(const char* what) const {
        World& world = World::Require(what);
        // The reference handed out comes from the world, not from the stored pointer. Only these
        // two scenes are accepted.
        for (Scene* s : {&world.activeScene(), &world.persistentScene()})
            if (s == scene) return *s;
        throw std::logic_error(std::string(what) + ": the scene was replaced");
    }
};

} // namespace

ENGINE_DECLARE(SceneExports) {
    // The view from LayerToName lasts only until that layer is renamed, so scripts are given a
    // string copy.
    R::Value<LayerMask>("Engine.LayerMask")
        .Constructor<>()
        .Constructor<int>()
        .Field<&LayerMask::value>("value")
        .StaticProperty("LAYER_COUNT", [] { return LayerMask::LAYER_COUNT; })
        .Static("NameToLayer", [](std::string_view name) { return LayerMask::NameToLayer(name); },
                {"layerName"})
        .Static("LayerToName", [](int layer) { return std::string(LayerMask::LayerToName(layer)); },
                {"layer"})
        .Static("SetLayerName",
                [](int index, std::string name) { LayerMask::SetLayerName(index, std::move(name)); },
                {"index", "name"})
        .Static("GetMask",
                [](const std::vector<std::string>& names) {
                    // An initializer_list cannot be built from a list whose length is known only
                    // at run time, so the names are looked up one by one and their masks joined.
                    // With the built-in names, "Water" and "UI" give 1 << 4 | 1 << 5 = 48.
                    int mask = 0;
                    for (const std::string& n : names)
                        mask |= LayerMask::GetMask({n});
                    return mask;
                },
                {"layerNames"});

    // Every member but the comparison goes through Get, so a view of a replaced scene throws
    // there, while == still works on it. GetRootGameObjects returns the vector by value: a script
    // can destroy or move roots while it walks its copy.
    R::Value<ScriptScene>("Engine.Scene")
        .Property("name", [](const ScriptScene& s) { return s.Get("Scene.name").name(); })
        .Property("rootCount", [](const ScriptScene& s) { return s.Get("Scene.rootCount").rootCount(); })
        .Method("GetRootGameObjects",
                [](const ScriptScene& s) { return s.Get("Scene.GetRootGameObjects").roots(); })
        .Method("Clear", [](const ScriptScene& s) { s.Get("Scene.Clear").Clear(); })
        .Method("ToString", [](const ScriptScene& s) { return s.Get("Scene.ToString").name(); })
        .Operator(R::Operator::Eq,
                  [](const ScriptScene& a, const ScriptScene& b) { return a.scene == b.scene; });

    // After NewActiveScene, views taken earlier of the old active scene throw on their next use;
    // scripts should keep the returned one.
    R::Static<SceneManager>("Engine.SceneManager")
        .Static("GetActiveScene", [] { return ScriptScene{&SceneManager::GetActiveScene()}; })
        .StaticProperty("persistentScene", [] { return ScriptScene{&SceneManager::persistentScene()}; })
        .Static("NewActiveScene",
                [](std::string name) { return ScriptScene{&SceneManager::NewActiveScene(std::move(name))}; },
                {"name"});
}

} // namespace Engine
