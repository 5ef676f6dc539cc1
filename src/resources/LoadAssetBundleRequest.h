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
    // Told once, with the reason, when the request can never be served.
    using FailCallback = std::function<void(const std::string& reason)>;

    std::string abName;
    std::optional<std::vector<std::string>> assetNames; // absent: no assets wanted
    Callback csharpFunc;                                // absent: nobody to tell
    FailCallback onFailed;                              // absent: the log is the only report
};

} // namespace Game
