// Archive files: an 18-byte prefix, then a ZIP; every entry is read and decoded.
#include "engine/assets/AssetBundle.h"
#include "engine/core/Debug.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    Engine::AssetBundle* bundle =
        Engine::AssetBundle::LoadFromMemory(std::string(reinterpret_cast<const char*>(data), size), 18);
    if (!bundle) return 0;
    for (const std::string& name : bundle->GetAllAssetNames())
        bundle->LoadAsset(name);
    bundle->Unload(true);
    return 0;
}
