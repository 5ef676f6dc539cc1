#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Game {

// A queued request for assets of one bundle. Results hold null where the archive has no such asset.
class LoadAssetBundleRequest {
public:
    using Callback = std::function<void(const std::vector<Engine::Ref<Engine::Object>>&)>;

    std::string abName;
    std::optional<std::vector<std::string>> assetNames; // absent: no assets wanted
    Callback csharpFunc;                                // absent: nobody to tell
};

} // namespace Game
