// Prefab and scene documents (the JSON object tree), against a component with a field of each kind.
#include "engine/assets/ObjectTree.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FuzzTree {

enum class Mode { A = 0, B = 1 };

// The component that documents can name and fill. Its two references, one to a game object and one
// to its own type, let parts in a document point at each other.
class Part : public Engine::Behaviour {
public:
    float speed = 0;
    int count = 0;
    bool on = false;
    std::string label;
    Engine::Vector3 offset;
    Engine::Quaternion aim;
    Mode mode = Mode::A;
    std::vector<float> steps;
    Engine::Ref<Engine::GameObject> target;
    Engine::Ref<Part> other;
};

ENGINE_DECLARE(FuzzTreeMode) {
    Engine::Reflect::Enum<Mode>("FuzzTree.Mode").Value("A", Mode::A).Value("B", Mode::B);
}

ENGINE_DECLARE(FuzzTreePart) {
    // The factory receives an untyped pointer that must really be a GameObject, since the cast
    // does not check it.
    Engine::Reflect::Class<Part>("FuzzTree.Part")
        .Factory([](void* go) -> void* { return static_cast<Engine::GameObject*>(go)->AddComponent<Part>(); })
        .Field<&Part::speed>("speed")
        .Authored()
        .Field<&Part::count>("count")
        .Authored()
        .Field<&Part::on>("on")
        .Authored()
        .Field<&Part::label>("label")
        .Authored()
        .Field<&Part::offset>("offset")
        .Authored()
        .Field<&Part::aim>("aim")
        .Authored()
        .Field<&Part::mode>("mode")
        .Authored()
        .Field<&Part::steps>("steps")
        .Authored()
        .Field<&Part::target>("target")
        .Authored()
        .Field<&Part::other>("other")
        .Authored();
}

} // namespace FuzzTree

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One player is made at the first input and kept for the whole process, so later inputs do not
    // pay for it. Logging is cut to errors before it is constructed.
    static Engine::Player* player = [] {
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        return new Engine::Player();
    }();
    (void)player;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Engine::AssetContext context;
    context.document = "fuzz";
    // Every asset lookup finds nothing, so documents that name assets exercise that path without
    // needing any files.
    context.resolveAsset = [](std::string_view) -> Engine::Object* { return nullptr; };
    try {
        // The built tree is destroyed at once, so objects do not pile up from one input to the
        // next.
        Engine::Object::DestroyImmediate(Engine::ObjectTree::BuildPrefab(text, context));
    } catch (const Engine::ObjectTreeError&) {
    }
    // The same text is read again as a scene, in a try block of its own so that a document
    // rejected as a prefab still gets here. The local scene is destroyed on leaving the block,
    // also after a throw.
    try {
        Engine::Scene scene("fuzz");
        Engine::ObjectTree::BuildScene(text, context, scene);
    } catch (const Engine::ObjectTreeError&) {
    }
    return 0;
}
