#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/loop/AsyncOperation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace Engine {

class AssetBundle;

// The result of LoadFromFileAsync: the archive, or null when it could not be opened.
class AssetBundleCreateRequest final : public AsyncOperation {
public:
    AssetBundle* assetBundle() const { return _bundle.get(); }
    // Why no archive came: "'<path>': <reason>"; empty while there is one (or the open is under way).
    const std::string& error() const { return _error; }

private:
    friend class AssetBundle;
    Ref<AssetBundle> _bundle;
    std::string _error;
};

// The result of LoadAssetAsync: the asset, or null when the archive has none of that name.
class AssetBundleRequest final : public AsyncOperation {
public:
    Object* asset() const { return _asset.get(); }

private:
    friend class AssetBundle;
    Ref<Object> _asset;
};

// A ZIP archive read from a file, starting at a byte offset. An asset is named by its entry: the entry
// whose last path component equals the name (ASCII case-insensitively), else the one whose last component
// without its final extension does. The archive owns the assets loaded from it until it is unloaded.
class AssetBundle final : public Object {
public:
    // Larger entries are refused rather than allocated.
    static constexpr std::uint64_t MAX_ENTRY_SIZE = std::uint64_t{256} << 20;

    // Null, with an error logged, when the file is missing or holds no readable archive at `offset`; the
    // reason ("'<path>': <why>") goes to `error` too when it is given.
    static AssetBundle* LoadFromFile(const std::string& path, std::uint64_t offset = 0,
                                     std::string* error = nullptr);
    // The same from bytes in memory (the archive keeps its own copy).
    static AssetBundle* LoadFromMemory(std::string bytes, std::uint64_t offset = 0);
    // Completes on the main thread in a later frame.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                       std::uint64_t offset = 0);
    // Every archive loaded and not unloaded, in load order.
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    const std::string& path() const { return _path; }
    // Whether any entry is a ".scene".
    bool isStreamedSceneAssetBundle() const { return _hasScenes; }
    // Entry paths, directories left out, in archive order.
    const std::vector<std::string>& GetAllAssetNames() const { return _entries; }
    // The ".scene" entries.
    std::vector<std::string> GetAllScenePaths() const;
    // The entry that `name` names, or -1.
    int FindEntry(std::string_view name) const;
    bool Contains(std::string_view name) const { return FindEntry(name) >= 0; }

    // The asset, loaded on first use and the same object afterwards; null when there is no such entry, or
    // (with an error logged naming the archive and the entry) when the entry is damaged or does not decode.
    Object* LoadAsset(std::string_view name);
    template <class T> T* LoadAsset(std::string_view name) { return dynamic_cast<T*>(LoadAsset(name)); }
    // Completes on the main thread in a later frame.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name);
    // The raw bytes of an entry. Throws std::runtime_error naming the archive and entry when it is
    // damaged, larger than MAX_ENTRY_SIZE, or when its size does not match its data.
    std::string ReadEntry(int entry) const;

    // Closes the archive; with `unloadAllLoadedObjects` the assets loaded from it are destroyed (their
    // handles go null), otherwise they live on. The archive object itself is destroyed.
    void Unload(bool unloadAllLoadedObjects);

    ~AssetBundle() override;
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

private:
    AssetBundle(std::string path, zip* archive, std::string bytes = {});
    void Attach(zip* archive);
    void Release(bool destroyObjects);

    std::string _path;
    std::string _bytes; // the archive data of LoadFromMemory, which libzip reads in place
    zip* _zip = nullptr;
    std::vector<std::string> _entries;
    std::vector<std::int64_t> _indices; // libzip index of each entry
    std::map<int, Ref<Object>> _loaded;
    std::vector<int> _decoding; // entries being decoded, so that documents naming each other end
    bool _hasScenes = false;
};

} // namespace Engine
