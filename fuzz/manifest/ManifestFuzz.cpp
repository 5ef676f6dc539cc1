// AssetBundleManifest.json. Oracle: a manifest that parses, written back as the packer writes it, parses
// to the same bundles and dependency lists; a bad one is a std::runtime_error with a message.
#include "engine/assets/AssetBundleManifest.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Engine::AssetBundleManifest> first;
    try {
        first.reset(Engine::AssetBundleManifest::FromJson(text));
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
        return 0;
    }
    if (!first) __builtin_trap();
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    for (const std::string& bundle : first->GetAllAssetBundles())
        written[bundle] = first->GetAllDependencies(bundle);
    std::unique_ptr<Engine::AssetBundleManifest> again;
    try {
        again.reset(Engine::AssetBundleManifest::FromJson(written.dump(1)));
    } catch (const std::runtime_error&) {
        __builtin_trap();
    }
    if (again->GetAllAssetBundles() != first->GetAllAssetBundles()) __builtin_trap();
    for (const std::string& bundle : first->GetAllAssetBundles())
        if (again->GetAllDependencies(bundle) != first->GetAllDependencies(bundle)) __builtin_trap();
    if (!first->GetAllDependencies("\x01not a bundle").empty()) __builtin_trap();
    return 0;
}
