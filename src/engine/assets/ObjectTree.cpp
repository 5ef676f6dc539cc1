/*
 * Turns JSON text into game objects in two passes that share one TreeBuild. BuildObject walks the
 * tree, creates each object with its transform and children, and records what it created, which
 * path leads to which object and which component nodes are still to be done. Finish then makes the
 * components and sets their fields. Roots stay inactive until both passes have succeeded; if
 * either throws, Discard destroys the created objects and the exception goes on. After that
 * BuildScene applies the authored active flags, while BuildPrefab first moves its root under the
 * shelf's inactive holder.
 */
#include "engine/assets/ObjectTree.h"

#include "engine/assets/ObjectTreeError.h"
#include "engine/assets/ObjectTreeFields.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Engine {

// The message reads like "level: Root/Door field layer: no layer 40". An empty path is shown as
// "(document)", and an empty field drops the word "field" as well.
ObjectTreeError::ObjectTreeError(const std::string& document, const std::string& path,
                                 const std::string& field, const std::string& problem)
    : std::runtime_error(fmt::format("{}: {}{}{}: {}", document, path.empty() ? "(document)" : path,
                                     field.empty() ? "" : " field ", field, problem)),
      _document(document), _path(path), _field(field) {}

namespace {

using nlohmann::json;

// Keeps prefab templates: children of an inactive holder in a scene no player runs.
struct PrefabShelf {
    Scene scene{"Prefabs"};
    GameObject* holder = nullptr;
    Transform* Holder() {
        // Made on first use and switched off before any template goes under it, so a template
        // whose own flag is on still stays inactive in the hierarchy.
        if (!holder) {
            holder = GameObject::Create("Prefabs", scene);
            holder->SetActive(false);
        }
        return holder->transform();
    }
};

PrefabShelf& Shelf() {
    static PrefabShelf shelf;
    return shelf;
}

Vector3 ReadVector3(const json& v, const TreeBuild& build, const std::string& path,
                    const std::string& field) {
    // The shape is checked before reading, so a wrong value is reported with its path and field
    // and not as an exception of the JSON library.
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        throw build.Error(path, field, "expected [x, y, z] numbers");
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

// Pass one: the objects, their transforms and children; components are listed for pass two.
constexpr int MAX_DEPTH = 128;

// A null scene means a prefab, built in the shelf's scene. A null parent marks a root, whose
// active flag is left to the caller. On a throw the objects made so far stay in build.created for
// Discard.
GameObject* BuildObject(const json& node, TreeBuild& build, const std::string& parentPath, Transform* parent,
                        Scene* scene, int index, int depth = 0) {
    // Names the node in messages while its own name is unknown: the third child of Root is
    // "Root/children[2]", the first root "objects[0]".
    const std::string fallback =
        fmt::format("{}[{}]", parentPath.empty() ? "objects" : parentPath + "/children", index);
    if (!node.is_object()) throw build.Error(fallback, "", "an object must be a JSON object");
    // Keeps the recursion, and so the stack, bounded. Roots have depth 0, so depth 128 is still
    // accepted and 129 is the first refused.
    if (depth > MAX_DEPTH)
        throw build.Error(fallback, "children", fmt::format("nested deeper than {}", MAX_DEPTH));
    std::string name = "GameObject";
    if (node.contains("name")) {
        if (!node["name"].is_string()) throw build.Error(fallback, "name", "expected a text");
        name = node["name"].get<std::string>();
    }
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    static const char* const KNOWN[] = {"name",      "tag",        "layer",    "active", "static",
                                        "transform", "components", "children", "rect"};
    // Unknown members are refused, so a misspelt "childern" is an error and not a silently missing
    // subtree.
    for (const auto& [key, value] : node.items()) {
        bool known = false;
        for (const char* k : KNOWN)
            known = known || key == k;
        if (!known) throw build.Error(path, key, "unknown object field");
    }

    // An object with a "rect" member is an interface element: its transform is a rectangle.
    const bool rect = node.contains("rect");
    if (rect && !node["rect"].is_object()) throw build.Error(path, "rect", "expected an object");
    Scene& home = scene ? *scene : Shelf().scene;
    GameObject* go = rect ? GameObject::CreateUI(name, home) : GameObject::Create(name, home);
    // Recorded right after creation, before any of the checks below can throw; otherwise Discard
    // would miss this object.
    build.created.emplace_back(go);
    // Built inactive so that nothing runs before the whole document is checked and set.
    bool active = true;
    if (node.contains("active")) {
        if (!node["active"].is_boolean()) throw build.Error(path, "active", "expected true or false");
        active = node["active"].get<bool>();
    }
    // A child can take its authored flag at once because its root is off, which keeps the whole
    // tree inactive. A root's flag has to wait in build.roots.
    if (parent) {
        go->transform()->SetParent(parent, false);
        go->SetActive(active);
    } else {
        go->SetActive(false);
        build.roots.push_back({go, active});
    }
    if (node.contains("tag")) {
        if (!node["tag"].is_string()) throw build.Error(path, "tag", "expected a text");
        go->SetTag(node["tag"].get<std::string>());
    }
    if (node.contains("static")) {
        if (!node["static"].is_boolean()) throw build.Error(path, "static", "expected true or false");
        go->SetStatic(node["static"].get<bool>());
    }
    if (node.contains("layer")) {
        const json& layer = node["layer"];
        int value = -1;
        if (layer.is_number_integer()) {
            // Compared wide: a large number must not wrap into a valid layer.
            const bool huge = layer.is_number_unsigned() && layer.get<std::uint64_t>() > INT64_MAX;
            const std::int64_t n = huge ? -1 : layer.get<std::int64_t>();
            // 4294967297 cut to an int would be layer 1; compared as 64 bits it becomes -1 and is
            // refused below.
            value = n >= 0 && n < LayerMask::LAYER_COUNT ? static_cast<int>(n) : -1;
        } else if (layer.is_string())
            value = LayerMask::NameToLayer(layer.get<std::string>());
        else
            throw build.Error(path, "layer", "expected a layer number or name");
        // Serves both forms: a number out of range is -1 by now, and a name is refused when its
        // lookup gives no index within the range.
        if (value < 0 || value >= LayerMask::LAYER_COUNT)
            throw build.Error(path, "layer", fmt::format("no layer {}", layer.dump()));
        go->SetLayer(value);
    }
    if (node.contains("transform")) {
        const json& t = node["transform"];
        if (!t.is_object()) throw build.Error(path, "transform", "expected an object");
        for (const auto& [key, value] : t.items()) {
            const std::string field = "transform." + key;
            if (key == "position")
                go->transform()->SetLocalPosition(ReadVector3(value, build, path, field));
            else if (key == "rotation")
                go->transform()->SetLocalRotation(Quaternion::Euler(ReadVector3(value, build, path, field)));
            else if (key == "scale")
                go->transform()->SetLocalScale(ReadVector3(value, build, path, field));
            else
                throw build.Error(path, field, "unknown transform field");
        }
    }
    // Siblings with the same name share a path, and the later one replaces the earlier as the
    // target of a "ref".
    build.paths[path] = go;
    // Set with the components' fields, after the transform member, so the anchored position wins.
    if (rect) build.pending.push_back({go, path, &node["rect"], go->transform(), true});
    if (node.contains("components")) {
        const json& list = node["components"];
        if (!list.is_array()) throw build.Error(path, "components", "expected a list");
        // Pending entries point into the parsed document, so the json must outlive Finish; both
        // callers keep it in a local for that.
        for (const json& c : list)
            build.pending.push_back({go, path, &c});
    }
    if (node.contains("children")) {
        const json& kids = node["children"];
        if (!kids.is_array()) throw build.Error(path, "children", "expected a list");
        int i = 0;
        for (const json& kid : kids)
            BuildObject(kid, build, path, go->transform(), scene, i++, depth + 1);
    }
    return go;
}

// Children were made after their parents: last to first frees each object once.
void Discard(TreeBuild& build) {
    for (auto it = build.created.rbegin(); it != build.created.rend(); ++it)
        if (*it) Object::DestroyImmediate(it->get());
}

json Parse(std::string_view text, const AssetContext& context) {
    // With exceptions turned off the parser returns a discarded value for bad input, which becomes
    // an error naming the document.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw ObjectTreeError(context.document, "", "", "not valid JSON");
    return doc;
}

// All components exist before the first field is set, so a reference may name a component that
// comes later in the document.
void Finish(TreeBuild& build) {
    BuildComponents(build);
    SetComponentFields(build);
}

} // namespace

std::vector<GameObject*> ObjectTree::BuildScene(std::string_view text, const AssetContext& context,
                                                Scene& scene, bool activate) {
    const json doc = Parse(text, context);
    TreeBuild build(context);
    // These checks come before anything is created, so their errors need no Discard.
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        throw ObjectTreeError(context.document, "", "objects", "a scene needs an \"objects\" list");
    for (const auto& [key, value] : doc.items())
        if (key != "objects") throw ObjectTreeError(context.document, "", key, "unknown scene field");
    try {
        int i = 0;
        for (const json& node : doc["objects"])
            BuildObject(node, build, "", nullptr, &scene, i++);
        Finish(build);
    } catch (...) {
        Discard(build);
        throw;
    }
    std::vector<GameObject*> roots;
    for (const auto& [go, active] : build.roots) {
        // Activating a root runs component code, which may destroy this root or a later one. The
        // entry is therefore tested before and after, and only surviving roots are returned.
        if (!go) continue;
        if (activate) go->SetActive(active); // Awake and OnEnable run here, after every field is set
        if (go) roots.push_back(go.get());
    }
    return roots;
}

GameObject* ObjectTree::BuildPrefab(std::string_view text, const AssetContext& context) {
    const json doc = Parse(text, context);
    TreeBuild build(context);
    GameObject* root = nullptr;
    try {
        // The document itself is the root node here; there is no "objects" list around it.
        root = BuildObject(doc, build, "", nullptr, nullptr, 0);
        Finish(build);
    } catch (...) {
        Discard(build);
        throw;
    }
    // Under the inactive holder its own flag can be the authored one: copies take it over.
    root->transform()->SetParent(Shelf().Holder(), false);
    // Must follow the move under the holder: switched on while still a root of the shelf's scene,
    // the template would become active. roots has one entry, as only a parentless object is added.
    root->SetActive(build.roots.front().second);
    return root;
}

} // namespace Engine
