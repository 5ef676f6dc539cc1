#pragma once

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/core/Ref.h"
#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Sprite.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetFileInfo.h"
#include "resources/LoadAssetBundleRequest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Game {

// Finds asset archives through the asset index, loads a bundle after the bundles it depends on, serves
// the requests queued for it, counts its users and unloads it when the count drops to zero. Main thread.
class ResourceManager : public Engine::Behaviour {
public:
    using Callback = LoadAssetBundleRequest::Callback;
    using FailCallback = LoadAssetBundleRequest::FailCallback;
    using RequestList = std::vector<std::shared_ptr<LoadAssetBundleRequest>>;
    // The name under which the manifest archive holds the manifest object.
    static inline const std::string MANIFEST_ASSET = "AssetBundleManifest";

    Engine::Ref<Engine::AssetBundle> m_ManifestAssetBundle;
    Engine::Ref<Engine::AssetBundleManifest> m_AssetBundleManifest;
    // Bundle name -> the requests waiting for it, in arrival order; present while a load is under way.
    std::map<std::string, std::shared_ptr<RequestList>, std::less<>> m_LoadRequests;
    std::map<std::string, std::shared_ptr<AssetBundleInfo>, std::less<>> m_LoadedAssetBundles;
    std::map<std::string, Engine::Ref<Engine::SpriteAtlas>, std::less<>> m_UISpriteAtlas;
    std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>> m_AssetFileInfos;

    ResourceManager();

    // Loads the index (false: from the shipped folder, true: from the download folder) and the manifest.
    void LoadIndexFile(bool fromMainLuaVM);
    std::shared_ptr<AssetFileInfo> GetAssetFileInfo(std::string_view bundleName) const;
    bool CheckAssetBundle(std::string_view abName) const;
    // Queues a request and starts loading the bundle unless a load of it is under way. Ignored for an
    // empty name. Failures are logged; `onFailed` also hears, once, why the request can never be served
    // (no index entry, no manifest, an archive or a dependency that does not open).
    void LoadAsset(const std::string& abName, Callback action,
                   std::optional<std::vector<std::string>> assetNames = std::nullopt,
                   FailCallback onFailed = nullptr);
    // Queues a request; true when requests for the name were already waiting.
    bool AddLoadRequest(const std::string& abName, Callback action,
                        std::optional<std::vector<std::string>> assetNames = std::nullopt,
                        FailCallback onFailed = nullptr);
    // Why the last LoadIndexFile left no manifest (the index or the manifest file named with its fault);
    // empty when it loaded both.
    const std::string& IndexLoadError() const { return _indexError; }
    Engine::Sprite* GetSprite(std::string_view atlasName, std::string_view spriteName) const;
    void AddSpriteAtlas(const std::string& name, Engine::SpriteAtlas* atlas);
    Engine::SpriteAtlas* GetSpriteAtlas(std::string_view name) const;
    // Releases one use of the bundle and one of each of its dependencies. Ignored for an empty name.
    void UnloadAssetBundle(std::string_view abName, bool isThorough);
    // Releases one use of every loaded bundle.
    void UnloadAllBundle(bool isThorough);

    // The index text as a table; throws std::runtime_error naming the entry at fault.
    static std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>>
    ParseIndex(std::string_view json);

    void OnDestroy() override;

    // The steps that run across frames, and the plain ones; public for the scripts' export list.
    Engine::Coroutine LoadAssetBundleAsync(std::string abName);
    Engine::Coroutine LoadMainAssetBundle(std::string abName, std::string path);
    Engine::Coroutine LoadAssetBundleFromFile(std::string abName, std::string path);
    Engine::Coroutine AssetBundleLoaded(std::string abName);
    AssetBundleInfo* GetLoadedAssetBundle(std::string_view abName) const;
    void UnloadAssetBundleInternal(std::string_view abName, bool isThorough);
    void UnloadDependencies(std::string_view abName, bool isThorough);

private:
    // The file path of a bundle's index entry, or empty (with an error naming the bundle) when its `h`
    // would leave the asset folders.
    std::string BundlePath(std::string_view abName, const AssetFileInfo& info) const;
    std::vector<std::string> Dependencies(std::string_view abName) const;
    // Tells the failure handlers of the requests waiting for `abName` (each once).
    void FailRequests(std::string_view abName, const std::string& reason);
    void IndexFailed(std::string reason);

    std::string _indexError;
    // Why the last open of a bundle's file gave no archive, until its requests have been told.
    std::map<std::string, std::string, std::less<>> _openErrors;
};

} // namespace Game
