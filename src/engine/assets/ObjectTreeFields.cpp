#include "engine/assets/ObjectTreeFields.h"

#include <fmt/format.h>

namespace Engine {

void BuildComponents(TreeBuild& build) {
    for (TreeBuild::Pending& p : build.pending) {
        const nlohmann::json& node = *p.node;
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string())
            throw build.Error(p.path, "components", "a component needs a \"type\" name");
        throw build.Error(p.path, "type", fmt::format("unknown component type '{}'", node["type"].get<std::string>()));
    }
}

void SetComponentFields(TreeBuild&) {}

} // namespace Engine
