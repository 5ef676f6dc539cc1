/*
 * Turns a JSON object of name lists into a lookup from bundle to dependencies. FromJson checks the
 * whole document before it creates the manifest, so a fault throws and leaves no object behind.
 * The getters then only read the finished map.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Engine {

AssetBundleManifest* AssetBundleManifest::FromJson(std::string_view text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw std::runtime_error("AssetBundleManifest.json: not valid JSON");
    if (!doc.is_object())
        throw std::runtime_error("AssetBundleManifest.json: the top level is not an object");
    std::map<std::string, std::vector<std::string>, std::less<>> dependencies;
    for (const auto& [bundle, list] : doc.items()) {
        if (!list.is_array())
            throw std::runtime_error(fmt::format("AssetBundleManifest.json: '{}' is not a list", bundle));
        // Creates the key even when the list is empty, so a bundle without dependencies is still
        // listed.
        std::vector<std::string>& out = dependencies[bundle];
        for (const auto& dep : list) {
            if (!dep.is_string())
                throw std::runtime_error(
                    fmt::format("AssetBundleManifest.json: '{}' lists something that is not a name", bundle));
            out.push_back(dep.get<std::string>());
        }
    }
    return new AssetBundleManifest(std::move(dependencies));
}

const std::vector<std::string>&
AssetBundleManifest::GetAllDependencies(std::string_view assetBundleName) const {
    // Shared by all misses, so that a reference can be returned; an unlisted bundle looks the same
    // as one with an empty list.
    static const std::vector<std::string> none;
    auto it = _dependencies.find(assetBundleName);
    return it == _dependencies.end() ? none : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    // The map yields names in sorted order, not in document order.
    for (const auto& [name, deps] : _dependencies)
        names.push_back(name);
    return names;
}

} // namespace Engine
