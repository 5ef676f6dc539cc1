#pragma once

#include "engine/assets/AssetBundle.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>

namespace Game {

// A loaded bundle and its users.
class AssetBundleInfo {
public:
    AssetBundleInfo() = default;
    AssetBundleInfo(std::string name, Engine::AssetBundle* bundle) : Name(std::move(name)), Bundle(bundle) {}

    std::string Name;
    // Served requests and dependent loads not yet matched by an unload.
    std::int32_t ReferencedCount = 0;
    Engine::Ref<Engine::AssetBundle> Bundle;
};

} // namespace Game
