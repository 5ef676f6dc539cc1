#pragma once

#include "engine/core/Object.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Every bundle's dependencies, each list transitive and in load order ("AssetBundleManifest.json").
class AssetBundleManifest final : public Object {
public:
    explicit AssetBundleManifest(std::map<std::string, std::vector<std::string>, std::less<>> dependencies)
        : Object("AssetBundleManifest"), _dependencies(std::move(dependencies)) {}

    // Parses `{ "<bundle>": ["<dependency>", ...] }`; throws std::runtime_error naming the fault.
    static AssetBundleManifest* FromJson(std::string_view text);

    // Empty for a bundle the manifest does not list.
    const std::vector<std::string>& GetAllDependencies(std::string_view assetBundleName) const;
    std::vector<std::string> GetAllAssetBundles() const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> _dependencies;
};

} // namespace Engine
