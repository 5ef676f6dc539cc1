/*
 * Loads asset bundles with their dependencies and hands the assets to callers through coroutines.
 * LoadIndexFile has to run first: it fills the table that leads from a bundle name to its file and
 * opens the manifest that lists dependencies. LoadAsset then queues a request under the bundle
 * name; the first for a name starts a coroutine that settles the dependencies, opens the archive
 * and serves the queue, while later ones join the list in m_LoadRequests. References are counted
 * per served request and per dependent bundle, and unloading lowers the same counts.
 */
#include "resources/ResourceManager.h"

#include "resources/IndexParser.h"

#include "engine/assets/SceneLoader.h"
#include "engine/core/Debug.h"
#include "engine/web/WebRequest.h"
#include "shell/AppConst.h"
#include "shell/GlobalData.h"
#include "resources/GameUtilFiles.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace Game {

ResourceManager::ResourceManager() = default;

std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>>
ResourceManager::ParseIndex(std::string_view json) {
    return ParseIndexText(json);
}

// Keeps the reason so that LoadAssetBundleAsync can quote it when a later request finds no
// manifest.
void ResourceManager::IndexFailed(std::string reason) {
    _indexError = std::move(reason);
}

// Blocks until the index is read. The old manifest and error are dropped first, so after a failure
// bundle loads are refused until another call succeeds. `fromMainLuaVM` picks the download folder,
// otherwise the shipped one is read.
void ResourceManager::LoadIndexFile(bool fromMainLuaVM) {
    // The order matters. UnloadAssetBundleInternal keeps a bundle that has queued requests, so the
    // queue is emptied first; UnloadAllBundle looks up dependencies in the old manifest, so that
    // goes last.
    m_LoadRequests.clear();
    UnloadAllBundle(false);
    if (m_ManifestAssetBundle) m_ManifestAssetBundle->Unload(true);
    m_ManifestAssetBundle = nullptr;
    m_AssetBundleManifest = nullptr;
    _indexError.clear();

    const std::string path =
        fromMainLuaVM ? GameUtilFiles::GetAssetDownloadPath("files") : GameUtilFiles::GetStreamingAssetsPath("files");
    auto request = Engine::WebRequest::Get(GameUtilFiles::GetWWWPath(path));
    request->Wait();
    if (request->failed()) {
        Engine::Debug::LogError("load index file error:" + request->error());
        IndexFailed("index file: " + request->error());
        return;
    }
    try {
        m_AssetFileInfos = ParseIndex(GameUtilFiles::DecompressLZMABytesToString(request->bytes()));
    } catch (const std::exception& e) {
        // A damaged index keeps the previous table, as an unreadable one does.
        Engine::Debug::LogError(std::string("load index file error:") + e.what());
        IndexFailed(fmt::format("index file '{}': {}", path, e.what()));
        return;
    }

    const std::string& manifestName = AppConst::AssetBundleManifestFile;
    // The manifest is itself a bundle listed in the index, so it can be found only after the table
    // has been filled.
    std::shared_ptr<AssetFileInfo> info = GetAssetFileInfo(manifestName);
    if (!info) {
        Engine::Debug::LogError("LoadIndexFile: the index has no entry for the manifest " + manifestName);
        IndexFailed(fmt::format("index file '{}': no entry for the manifest {}", path, manifestName));
        return;
    }
    const std::string manifestPath = BundlePath(manifestName, *info);
    Engine::Debug::Log("LoadIndexFile:" + manifestName + ":" + manifestPath);
    std::string why;
    m_ManifestAssetBundle = Engine::AssetBundle::LoadFromFile(
        manifestPath, static_cast<std::uint64_t>(GlobalData::ASSETBUNDLE_OFFSET), &why);
    if (!m_ManifestAssetBundle) {
        IndexFailed("manifest " + manifestName + ": " + why);
        return;
    }
    m_AssetBundleManifest = m_ManifestAssetBundle->LoadAsset<Engine::AssetBundleManifest>(MANIFEST_ASSET);
    if (!m_AssetBundleManifest) {
        Engine::Debug::LogError("LoadIndexFile: " + manifestPath + " holds no " + MANIFEST_ASSET);
        IndexFailed(fmt::format("manifest {}: '{}' holds no {}", manifestName, manifestPath, MANIFEST_ASSET));
    }
}

std::shared_ptr<AssetFileInfo> ResourceManager::GetAssetFileInfo(std::string_view bundleName) const {
    auto it = m_AssetFileInfos.find(bundleName);
    return it == m_AssetFileInfos.end() ? nullptr : it->second;
}

// False while a bundle is still queued or opening; the entry appears once its archive is open.
bool ResourceManager::CheckAssetBundle(std::string_view abName) const {
    return m_LoadedAssetBundles.find(abName) != m_LoadedAssetBundles.end();
}

void ResourceManager::LoadAsset(const std::string& abName, Callback action,
                                std::optional<std::vector<std::string>> assetNames, FailCallback onFailed) {
    if (abName.empty()) return;
    // Two calls for "ui" in a row start one coroutine: the first creates the list and gets false,
    // the second finds it and gets true. For a bundle already loaded and no longer queued, the
    // coroutine runs again but skips opening the archive.
    if (!AddLoadRequest(abName, std::move(action), std::move(assetNames), std::move(onFailed)))
        Engine::StartCoroutine(*this, LoadAssetBundleAsync(abName));
}

// Returns whether a list for the name already existed; on false the caller has to start the load
// itself, or the request is never served.
bool ResourceManager::AddLoadRequest(const std::string& abName, Callback action,
                                     std::optional<std::vector<std::string>> assetNames,
                                     FailCallback onFailed) {
    auto request = std::make_shared<LoadAssetBundleRequest>();
    request->abName = abName;
    request->assetNames = std::move(assetNames);
    request->csharpFunc = std::move(action);
    request->onFailed = std::move(onFailed);
    auto it = m_LoadRequests.find(abName);
    if (it != m_LoadRequests.end()) {
        it->second->push_back(std::move(request));
        return true;
    }
    // The list is shared so that a coroutine or FailRequests can go on holding it after the map
    // entry is erased.
    m_LoadRequests.emplace(abName, std::make_shared<RequestList>(RequestList{std::move(request)}));
    return false;
}

std::string ResourceManager::BundlePath(std::string_view abName, const AssetFileInfo& info) const {
    // GetAssetRealPath makes the same check, but testing here lets the log name the bundle as well
    // as the file.
    if (!GameUtilFiles::IsSafeAssetFileName(info.h)) {
        Engine::Debug::LogError(
            fmt::format("asset bundle '{}': file name '{}' is not inside the asset folders", abName, info.h));
        return {};
    }
    return GameUtilFiles::GetAssetRealPath(info.h);
}

// Tells the failure handlers but leaves the requests in the list; removing them is up to the
// caller.
void ResourceManager::FailRequests(std::string_view abName, const std::string& reason) {
    auto it = m_LoadRequests.find(abName);
    if (it == m_LoadRequests.end()) return;
    // A handler may queue or drop requests: the list is held and re-read at every step.
    const std::shared_ptr<RequestList> list = it->second;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::shared_ptr<LoadAssetBundleRequest> request = (*list)[i];
        if (!request->onFailed) continue;
        // Taken out before the call, so a handler hears of a failure at most once even if it leads
        // back here. A moved-from std::function has an unspecified state, hence the explicit null.
        FailCallback failed = std::move(request->onFailed);
        request->onFailed = nullptr;
        try {
            failed(reason);
        } catch (const std::exception& e) {
            Engine::Debug::LogException(e, "asset load failure handler of " + std::string(abName));
        }
    }
}

std::vector<std::string> ResourceManager::Dependencies(std::string_view abName) const {
    // An empty result can also mean that no manifest is loaded, which is why LoadAssetBundleAsync
    // tests for the manifest itself.
    if (!m_AssetBundleManifest) return {};
    return m_AssetBundleManifest->GetAllDependencies(abName);
}

// The name is taken by value because the coroutine frame must own it: a reference could dangle
// after the first suspension. The main archive is opened only when every dependency has been
// settled.
Engine::Coroutine ResourceManager::LoadAssetBundleAsync(std::string abName) {
    std::shared_ptr<AssetFileInfo> info = GetAssetFileInfo(abName);
    if (!info) {
        Engine::Debug::LogError("not found assetbundle fileInfo:" + abName);
        // The requests stay queued (later ones only queue); their handlers hear it now.
        FailRequests(abName, "the asset index has no entry for the bundle " + abName);
        co_return;
    }
    const std::string path = BundlePath(abName, *info);
    if (!m_AssetBundleManifest) {
        // No manifest (the last index load failed): the dependencies are unknown, so nothing can load.
        Engine::Debug::LogError("no asset bundle manifest loaded, cannot resolve the dependencies of " +
                                abName);
        FailRequests(abName, fmt::format("bundle {}: no asset bundle manifest is loaded ({})", abName,
                                         _indexError.empty() ? "no index was loaded" : _indexError));
        co_return;
    }
    const std::vector<std::string> dependencies = Dependencies(abName);
    // Without dependencies `settle` would never be called, so the main load is started here.
    if (dependencies.empty()) {
        co_await LoadMainAssetBundle(abName, path);
        co_return;
    }
    // Names still to be settled, shared by callbacks that can outlive this coroutine. With
    // dependencies "a" and "b" and "a" already loaded, settling "a" leaves "b"; the callback of
    // "b" then empties the list and starts the main load. A name no longer listed is ignored, so
    // the main load cannot start twice.
    auto outstanding = std::make_shared<std::vector<std::string>>(dependencies);
    Engine::Ref<ResourceManager> self(this);
    auto settle = [self, outstanding, abName, path](const std::string& dependency) {
        auto it = std::find(outstanding->begin(), outstanding->end(), dependency);
        if (it == outstanding->end()) return;
        outstanding->erase(it);
        if (outstanding->empty() && self) Engine::StartCoroutine(*self, self->LoadMainAssetBundle(abName, path));
    };
    // Walks its own copy, since `settle` erases from `outstanding` during the loop.
    for (const std::string& dependency : dependencies) {
        if (AssetBundleInfo* loaded = GetLoadedAssetBundle(dependency)) {
            // A dependency that is already open gets its reference here; one that is waited for
            // gets it in AssetBundleLoaded, after its request has been served.
            ++loaded->ReferencedCount;
            settle(dependency);
            continue;
        }
        // Asks for no assets, so the callback just reports that the archive is open. Failures pass
        // upwards with their reasons nested, for example "bundle ui: dependency bundle font: its
        // archive did not open".
        const bool waiting = AddLoadRequest(
            dependency,
            [settle, dependency](const std::vector<Engine::Ref<Engine::Object>>&) { settle(dependency); },
            std::nullopt,
            [self, abName, dependency](const std::string& reason) {
                // The bundle never continues: its own requests hear why.
                if (self) self->FailRequests(abName, fmt::format("bundle {}: dependency {}", abName, reason));
            });
        // The dependency takes the same path, including its own dependencies; when it was already
        // queued, the load under way will serve this request too.
        if (!waiting) Engine::StartCoroutine(*this, LoadAssetBundleAsync(dependency));
    }
}

// A failed open is not handled here: AssetBundleLoaded notices that the bundle is absent and
// reports it.
Engine::Coroutine ResourceManager::LoadMainAssetBundle(std::string abName, std::string path) {
    if (!GetLoadedAssetBundle(abName)) co_await LoadAssetBundleFromFile(abName, path);
    co_await AssetBundleLoaded(abName);
}

Engine::Coroutine ResourceManager::LoadAssetBundleFromFile(std::string abName, std::string path) {
    auto request = Engine::AssetBundle::LoadFromFileAsync(
        path, static_cast<std::uint64_t>(GlobalData::ASSETBUNDLE_OFFSET));
    co_await Engine::YieldInstruction::WaitFor(request);
    if (Engine::AssetBundle* bundle = request->assetBundle()) {
        if (GetLoadedAssetBundle(abName)) {
            bundle->Unload(false); // loaded meanwhile by another way in: keep the first
            co_return;
        }
        m_LoadedAssetBundles[abName] = std::make_shared<AssetBundleInfo>(abName, bundle);
    } else {
        // Kept until AssetBundleLoaded quotes and erases it.
        _openErrors[abName] = request->error();
    }
}

Engine::Coroutine ResourceManager::AssetBundleLoaded(std::string abName) {
    if (!GetLoadedAssetBundle(abName)) {
        std::string why = "its archive did not open";
        if (auto error = _openErrors.find(abName); error != _openErrors.end()) {
            if (!error->second.empty()) why = error->second;
            _openErrors.erase(error);
        }
        // FailRequests finds the list through the map, so the erase has to follow it. With the
        // list gone, a later LoadAsset tries the archive again.
        FailRequests(abName, fmt::format("bundle {}: {}", abName, why));
        m_LoadRequests.erase(abName);
        Engine::Debug::LogError("OnLoadAsset Error, no assetbundle:--->>>" + abName);
        co_return;
    }
    auto listIt = m_LoadRequests.find(abName);
    if (listIt == m_LoadRequests.end()) {
        Engine::Debug::LogError("OnLoadAsset Error, no load request:--->>>" + abName);
        co_return;
    }
    const std::shared_ptr<RequestList> list = listIt->second;
    // Requests made before the frame ends still join this list and are served below.
    co_await Engine::YieldInstruction::WaitForEndOfFrame();

    // The list may grow while it is served (requests queued by the callbacks) and may be dropped by an
    // index load; it is re-read at every step.
    auto current = [&] {
        auto it = m_LoadRequests.find(abName);
        return it != m_LoadRequests.end() && it->second == list;
    };
    for (std::size_t i = 0; current() && i < list->size(); ++i) {
        const std::shared_ptr<LoadAssetBundleRequest> request = (*list)[i];
        AssetBundleInfo* info = GetLoadedAssetBundle(abName);
        if (!info || !info->Bundle) {
            Engine::Debug::LogError("OnLoadAsset Error, no assetbundle:--->>>" + abName);
            break;
        }
        // Held as a Ref across the waits below and tested before each asset, as the bundle may go
        // away while this coroutine is suspended.
        Engine::Ref<Engine::AssetBundle> bundle = info->Bundle;
        std::vector<Engine::Ref<Engine::Object>> results;
        if (request->assetNames && !request->assetNames->empty()) {
            for (const std::string& assetName : *request->assetNames) {
                if (!bundle) break;
                // In a scene bundle the asset name is the scene to load, and nothing is added to
                // `results`.
                if (bundle->isStreamedSceneAssetBundle()) {
                    co_await Engine::YieldInstruction::WaitFor(
                        Engine::SceneLoader::LoadSceneAsync(assetName, Engine::LoadSceneMode::Single));
                } else {
                    auto load = bundle->LoadAssetAsync(assetName);
                    co_await Engine::YieldInstruction::WaitFor(load);
                    results.emplace_back(load->asset());
                }
            }
        }
        if (request->csharpFunc) {
            Callback callback = std::move(request->csharpFunc);
            request->csharpFunc = nullptr;
            // One failing receiver must not leave the others (and the bundle's queue) stuck.
            try {
                callback(results);
            } catch (const std::exception& e) {
                Engine::Debug::LogException(e, "asset load callback of " + abName);
            }
        }
        // Looked up again because the callback may have removed the bundle. Each request served
        // adds one reference, even one without a callback or assets.
        if (AssetBundleInfo* served = GetLoadedAssetBundle(abName)) ++served->ReferencedCount;
    }
    if (current()) m_LoadRequests.erase(abName);
}

// The pointer is valid only while the map keeps the entry, so look it up again after a co_await or
// a callback.
AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(std::string_view abName) const {
    auto it = m_LoadedAssetBundles.find(abName);
    return it == m_LoadedAssetBundles.end() ? nullptr : it->second.get();
}

void ResourceManager::UnloadAssetBundleInternal(std::string_view abName, bool isThorough) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) return;
    // This copy keeps the info alive after the erase, so its Bundle can still be unloaded.
    std::shared_ptr<AssetBundleInfo> info = it->second;
    --info->ReferencedCount;
    // A count of 2 drops to 1 and the bundle stays; from 1 to 0 it goes, unless requests are
    // queued that still need it.
    if (info->ReferencedCount > 0 || m_LoadRequests.find(abName) != m_LoadRequests.end()) return;
    m_LoadedAssetBundles.erase(it);
    if (info->Bundle) info->Bundle->Unload(isThorough);
}

void ResourceManager::UnloadDependencies(std::string_view abName, bool isThorough) {
    for (const std::string& dependency : Dependencies(abName))
        UnloadAssetBundleInternal(dependency, isThorough);
}

// The dependencies lose a reference too, whether or not the bundle itself is dropped.
void ResourceManager::UnloadAssetBundle(std::string_view abName, bool isThorough) {
    if (abName.empty()) return;
    UnloadAssetBundleInternal(abName, isThorough);
    UnloadDependencies(abName, isThorough);
}

void ResourceManager::UnloadAllBundle(bool isThorough) {
    // The names are copied because unloading erases entries, dependencies included, from the map
    // being walked.
    std::vector<std::string> names;
    for (const auto& [name, info] : m_LoadedAssetBundles)
        names.push_back(name);
    for (const std::string& name : names) {
        Engine::Debug::Log("unload assetbundle:" + name);
        UnloadAssetBundle(name, isThorough);
    }
}

Engine::Sprite* ResourceManager::GetSprite(std::string_view atlasName, std::string_view spriteName) const {
    Engine::SpriteAtlas* atlas = GetSpriteAtlas(atlasName);
    return atlas ? atlas->GetSprite(spriteName) : nullptr;
}

// A second atlas under the same name replaces the first.
void ResourceManager::AddSpriteAtlas(const std::string& name, Engine::SpriteAtlas* atlas) {
    m_UISpriteAtlas[name] = atlas;
}

Engine::SpriteAtlas* ResourceManager::GetSpriteAtlas(std::string_view name) const {
    auto it = m_UISpriteAtlas.find(name);
    return it == m_UISpriteAtlas.end() ? nullptr : it->second.get();
}

void ResourceManager::OnDestroy() {
    Engine::Debug::Log("~ResourceManager was destroyed");
}

} // namespace Game
