#pragma once

// Shared by the object-tree builder and its component pass.
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

struct TreeBuild {
    explicit TreeBuild(const AssetContext& c) : context(c) {}

    struct Pending {
        GameObject* go;
        std::string path;
        const nlohmann::json* node;
        Component* component = nullptr;
        // The object's "rect" member: the fields of its rectangle transform.
        bool rect = false;
    };

    const AssetContext& context;
    std::vector<Ref<GameObject>> created;
    std::vector<std::pair<Ref<GameObject>, bool>> roots; // with the authored active flag
    std::map<std::string, GameObject*, std::less<>> paths;
    std::vector<Pending> pending;

    ObjectTreeError Error(const std::string& path, const std::string& field,
                          const std::string& problem) const {
        return ObjectTreeError(context.document, path, field, problem);
    }
};

// Adds every listed component (unknown types are errors).
void BuildComponents(TreeBuild& build);
// Converts and sets every authored field; references resolve against `build.paths`.
void SetComponentFields(TreeBuild& build);
// Converts and sets one authored field of an asset outside any object tree (assets by name only); an
// error is an ObjectTreeError naming the document and the field.
void SetAssetField(const AssetContext& context, Object& asset, const std::string& field,
                   const nlohmann::json& value);

} // namespace Engine
