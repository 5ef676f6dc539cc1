#pragma once

#include "engine/assets/AssetDecoders.h"

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class GameObject;
class Scene;

// Builds game objects from the JSON object-tree format:
//   { "name", "tag", "layer" (number or name), "active",
//     "transform": { "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z] },
//     "rect": { "anchorMin": [x, y], "anchorMax", "pivot", "anchoredPosition", "sizeDelta" } (makes the
//     transform a rectangle transform: an interface element),
//     "components": [ { "type": "AudioSource", "<field>": value, ... } ], "children": [ ... ] }
// A scene is { "objects": [ ... ] }. Field values: numbers, booleans, texts, [x, y(, z(, w))] vectors,
// colours, enumerations by name or number, lists, { "ref": "Root/Child", "component": "Type" } for an
// object or component of the same document, { "asset": "name" } for an asset. Everything is checked before
// any object becomes active, and on an error nothing built is left behind (ObjectTreeError).
class ObjectTree {
public:
    ObjectTree() = delete;

    // The roots of a scene document, made at the root of `scene`, then activated as authored (or left
    // inactive, to check a document without running anything).
    static std::vector<GameObject*> BuildScene(std::string_view json, const AssetContext& context,
                                               Scene& scene, bool activate = true);
    // The root of a prefab document: a template kept out of every running scene, whose components never
    // run. GameObject::Instantiate makes live copies of it.
    static GameObject* BuildPrefab(std::string_view json, const AssetContext& context);
};

} // namespace Engine
