/*
 * Loads zip archives as asset bundles and decodes their entries on request. LoadFromFile and
 * LoadFromMemory open the archive, and Attach lists its entries; LoadAsset then finds an entry by
 * name, reads and verifies it through ReadEntry, passes the bytes to the decoders and remembers
 * the result. Each bundle registers itself in one shared list, which also lets assets refer to
 * assets in other bundles. Release ends a bundle's use of its archive and either destroys its
 * assets or hands them to AssetStore. The async loads do the same work, postponed through
 * RunNextFrame.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/NextFrame.h"
#include "engine/core/Debug.h"
#include "engine/core/Text.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Engine {

namespace {

// Pointers without ownership: the constructor adds a bundle and Release takes it out, so a bundle
// that is being destroyed is no longer found here.
std::vector<AssetBundle*>& Loaded() {
    static std::vector<AssetBundle*> loaded;
    return loaded;
}

// Whatever the program still holds when it ends goes with it, so leak checks see a clean exit.
struct ExitCleanup {
    ~ExitCleanup() { AssetBundle::UnloadAllAssetBundles(true); }
};

std::string_view LastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "a.tar.gz" becomes "a.tar".
std::string_view WithoutExtension(std::string_view name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Copies the text before zip_error_fini, which frees what the error holds. The error is finished
// after this call.
std::string ZipError(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

} // namespace

// The base class is initialised first, so it reads the file name from path before path is moved
// into _path.
AssetBundle::AssetBundle(std::string path, zip* archive, std::string bytes)
    : Object(std::filesystem::path(path).filename().string()), _path(std::move(path)),
      _bytes(std::move(bytes)), _zip(nullptr) {
    std::vector<AssetBundle*>& all = Loaded(); // made before the clean-up, so it outlives it
    static ExitCleanup cleanup;
    all.push_back(this);
    // LoadFromMemory passes null here, because its archive can be opened only once _bytes is in
    // place.
    if (archive) Attach(archive);
}

// Takes over the archive and lists its files. _entries and _indices run in parallel, since skipped
// folders make the two numberings differ: "a/", "a/x.png", "b.txt" gives entries 0 and 1 with
// archive indices 1 and 2.
void AssetBundle::Attach(zip* archive) {
    _zip = archive;
    const zip_int64_t count = zip_get_num_entries(_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) continue;
        std::string entry(name);
        if (entry.empty() || entry.back() == '/') continue;
        if (AssetDecoders::Extension(entry) == ".scene") _hasScenes = true;
        _entries.push_back(std::move(entry));
        _indices.push_back(i);
    }
}

AssetBundle::~AssetBundle() {
    // Assets outlive a bundle that is simply destroyed. After Unload there is nothing left to do,
    // as _loaded is empty and _zip is null.
    Release(false);
}

// Each failure is logged, copied to reasonOut when given, and returned as null. The archive may
// start at an offset inside a larger file.
AssetBundle* AssetBundle::LoadFromFile(const std::string& path, std::uint64_t offset,
                                       std::string* reasonOut) {
    auto fail = [&](const std::string& why) -> AssetBundle* {
        const std::string reason = fmt::format("'{}': {}", path, why);
        Debug::LogError("AssetBundle.LoadFromFile: " + reason);
        if (reasonOut) *reasonOut = reason;
        return nullptr;
    };
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) return fail("no such file");
    if (std::filesystem::is_directory(path, ec)) return fail("is a folder");
    if (!std::filesystem::is_regular_file(path, ec)) return fail("not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    if (offset > size) return fail(fmt::format("the file is shorter than the offset {}", offset));
    zip_error_t error;
    zip_error_init(&error);
    // A length of -1 means up to the end of the file.
    zip_source_t* source = zip_source_file_create(path.c_str(), offset, -1, &error);
    if (!source) return fail(ZipError(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        // A successful open hands the source to the archive, but after a failed one it still
        // belongs to the caller and must be freed here.
        zip_source_free(source);
        return fail(ZipError(&error));
    }
    zip_error_fini(&error);
    return new AssetBundle(path, archive);
}

AssetBundle* AssetBundle::LoadFromMemory(std::string bytes, std::uint64_t offset) {
    auto fail = [&](const std::string& why) -> AssetBundle* {
        Debug::LogError(fmt::format("AssetBundle.LoadFromMemory: {}", why));
        return nullptr;
    };
    if (offset > bytes.size())
        return fail(fmt::format("{} bytes are fewer than the offset {}", bytes.size(), offset));
    // The bundle owns the bytes; the source reads them where they are and must not free them.
    auto* bundle = new AssetBundle("memory", nullptr, std::move(bytes));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bundle->_bytes.data() + offset, bundle->_bytes.size() - offset, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        // The source is freed before the bundle whose bytes it points into. The error is a
        // separate local, so its text can still be read afterwards.
        Object::DestroyImmediate(bundle);
        return fail(ZipError(&error));
    }
    zip_error_fini(&error);
    bundle->Attach(archive);
    return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         std::uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // The lambda shares ownership of the request, so it survives even if the caller drops it.
    // Complete runs after a failed load too, with the reason in _error.
    RunNextFrame([request, path, offset] {
        request->_bundle = LoadFromFile(path, offset, &request->_error);
        request->Complete();
    });
    return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    return Loaded();
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    // Unload removes bundles from Loaded(), so the loop runs on a copy. The Refs let it skip a
    // bundle that was destroyed while an earlier one was unloading.
    std::vector<Ref<AssetBundle>> all(Loaded().begin(), Loaded().end());
    for (const Ref<AssetBundle>& bundle : all)
        if (bundle) bundle->Unload(unloadAllObjects);
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> scenes;
    for (const std::string& entry : _entries)
        if (AssetDecoders::Extension(entry) == ".scene") scenes.push_back(entry);
    return scenes;
}

// Matches the last path component, ignoring case, so a name containing a slash finds nothing. Full
// file names are tried before names without extension: with "a/hero.txt" and "b/hero", "hero"
// gives 1, not 0. Among equal names the first entry wins, and -1 means no match.
int AssetBundle::FindEntry(std::string_view name) const {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (EqualsIgnoreCase(LastComponent(_entries[i]), name)) return static_cast<int>(i);
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (EqualsIgnoreCase(WithoutExtension(LastComponent(_entries[i])), name)) return static_cast<int>(i);
    return -1;
}

// Returns the whole unpacked entry or throws; it never returns partial data. entry is a position
// in _entries, which _indices translates into the archive's own index.
std::string AssetBundle::ReadEntry(int entry) const {
    if (entry < 0 || entry >= static_cast<int>(_entries.size()))
        throw std::out_of_range(fmt::format("AssetBundle '{}': no entry {}", _path, entry));
    if (!_zip) throw std::runtime_error(fmt::format("AssetBundle '{}' is unloaded", _path));
    const std::string& name = _entries[static_cast<std::size_t>(entry)];
    auto fail = [&](const std::string& why) {
        return std::runtime_error(fmt::format("AssetBundle '{}': entry '{}': {}", _path, name, why));
    };
    const auto index = static_cast<zip_uint64_t>(_indices[static_cast<std::size_t>(entry)]);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw fail(zip_strerror(_zip));
    // The size comes from the archive's header, so it is limited before memory is allocated for
    // it.
    if (st.size > MAX_ENTRY_SIZE) throw fail(fmt::format("{} bytes is more than an entry may hold", st.size));
    zip_file_t* file = zip_fopen_index(_zip, index, 0);
    if (!file) throw fail(zip_strerror(_zip));
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t got = 0;
    while (got < static_cast<zip_int64_t>(st.size)) {
        // zip_fread may return less than asked for, so reading goes on until the stated size is
        // reached or the data ends.
        const zip_int64_t n = zip_fread(file, bytes.data() + got, st.size - static_cast<zip_uint64_t>(got));
        if (n < 0) {
            std::string why = zip_file_strerror(file);
            zip_fclose(file);
            throw fail(why);
        }
        if (n == 0) break;
        got += n;
    }
    // One more read reaches the end, where the checksum is verified, and shows data beyond the size.
    char extra = 0;
    const zip_int64_t more = got == static_cast<zip_int64_t>(st.size) ? zip_fread(file, &extra, 1) : 0;
    // The message belongs to the open file, so it is copied before zip_fclose. The checks wait
    // until after the close, so that none of them leaves the file open.
    std::string why = more < 0 ? zip_file_strerror(file) : std::string();
    const int closed = zip_fclose(file);
    if (got != static_cast<zip_int64_t>(st.size))
        throw fail(fmt::format("holds {} bytes, not the {} its header says", got, st.size));
    if (more < 0) throw fail(why);
    if (more > 0) throw fail(fmt::format("holds more than the {} bytes its header says", st.size));
    if (closed != 0) throw fail(zip_error_strerror(zip_get_error(_zip)));
    // libzip leaves stored entries unchecked; a size that lies shows in the checksum.
    if (st.valid & ZIP_STAT_CRC) {
        uLong crc = crc32(0L, Z_NULL, 0);
        // crc32 takes its length as a uInt, so long data is fed in pieces of at most 1 GiB, each
        // continuing the previous value.
        for (std::size_t at = 0; at < bytes.size(); at += 1u << 30) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(n));
        }
        if (crc != st.crc) throw fail("the data does not match its checksum");
    }
    return bytes;
}

// Returns the remembered object while it is alive, otherwise decodes the entry. An unknown name or
// a released archive gives null without a log; a failed read or decode is logged.
Object* AssetBundle::LoadAsset(std::string_view wanted) {
    const int entry = FindEntry(wanted);
    if (entry < 0 || !_zip) return nullptr;
    auto cached = _loaded.find(entry);
    if (cached != _loaded.end()) {
        if (cached->second) return cached->second.get();
        _loaded.erase(cached); // destroyed by its user: load it afresh
    }
    AssetContext context;
    context.document = fmt::format("{}:{}", name(), _entries[static_cast<std::size_t>(entry)]);
    // Decoding can load other assets and so run code that unloads this bundle. self shows
    // afterwards whether the members may still be touched.
    Ref<AssetBundle> self(this);
    // Resolves names that the document refers to: this bundle first, then the other loaded ones in
    // load order. Null means none could supply it.
    context.resolveAsset = [self, entry](std::string_view assetName) -> Object* {
        if (!self) return nullptr;
        if (self->FindEntry(assetName) == entry) return nullptr; // no document refers to itself
        if (Object* own = self->LoadAsset(assetName)) return own;
        for (AssetBundle* other : Loaded())
            if (other != self.get() && other->Contains(assetName))
                if (Object* found = other->LoadAsset(assetName)) return found;
        return nullptr;
    };
    // _decoding lists the entries being decoded right now. If A needs B and B needs A, the second
    // request for A finds it here and stops, where it would otherwise recurse without end.
    if (std::find(_decoding.begin(), _decoding.end(), entry) != _decoding.end()) {
        Debug::LogError(fmt::format("AssetBundle.LoadAsset '{}': '{}' refers to itself through other assets",
                                    wanted, _entries[static_cast<std::size_t>(entry)]));
        return nullptr;
    }
    _decoding.push_back(entry);
    Object* asset = nullptr;
    try {
        const std::string bytes = ReadEntry(entry);
        asset = AssetDecoders::Decode(_entries[static_cast<std::size_t>(entry)], bytes, context);
    } catch (const std::exception& e) {
        Debug::LogError(fmt::format("AssetBundle.LoadAsset '{}': {}", wanted, e.what()));
    }
    if (!self) { // unloaded by something the decoder loaded
        AssetStore::Adopt(asset);
        return asset;
    }
    _decoding.erase(std::find(_decoding.begin(), _decoding.end(), entry));
    if (asset) {
        // If the bundle was released during decoding but still exists, its map is no longer the
        // place to keep the asset, so AssetStore takes it.
        if (_zip)
            _loaded[entry] = asset;
        else
            AssetStore::Adopt(asset);
    }
    return asset;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name) {
    auto request = std::make_shared<AssetBundleRequest>();
    RunNextFrame([request, self = Ref<AssetBundle>(this), name = std::string(name)] {
        // The bundle may be gone by the next frame. The request then completes without an asset,
        // so whoever waits for it is not left hanging.
        if (self) request->_asset = self->LoadAsset(name);
        request->Complete();
    });
    return request;
}

void AssetBundle::Release(bool destroyObjects) {
    // The assets are moved out first, so code that runs while one is destroyed does not meet a
    // half-emptied _loaded. The clear is needed because a moved-from map has an unspecified
    // content.
    std::map<int, Ref<Object>> loaded = std::move(_loaded);
    _loaded.clear();
    for (auto& [entry, asset] : loaded) {
        if (!asset) continue;
        if (destroyObjects)
            Object::DestroyImmediate(asset.get());
        else
            AssetStore::Adopt(asset.get());
    }
    if (_zip) {
        // zip_discard closes without writing anything and also frees the source, which for a
        // memory bundle still points into _bytes, so it has to come before the members go.
        zip_discard(_zip);
        _zip = nullptr;
    }
    auto& all = Loaded();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // This must precede the destruction, since the destructor releases with false and would keep
    // assets that were meant to be destroyed.
    Release(unloadAllLoadedObjects);
    Object::DestroyImmediate(this);
}

} // namespace Engine

#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

// Registers TextAsset and Resources along with the bundle. NoFactory fits types that come out of
// loading, and the two LoadFromFile overloads leave out the reasonOut pointer.
ENGINE_DECLARE(AssetBundle) {
    R::Class<TextAsset>("Engine.TextAsset")
        .Base<Object>()
        .NoFactory()
        .Property<&TextAsset::text>("text")
        .Property<&TextAsset::bytes>("bytes");
    using B = AssetBundle;
    R::Class<B>("Engine.AssetBundle")
        .Base<Object>()
        .NoFactory()
        .Property<&B::isStreamedSceneAssetBundle>("isStreamedSceneAssetBundle")
        .Method<&B::GetAllAssetNames>("GetAllAssetNames")
        .Method<&B::GetAllScenePaths>("GetAllScenePaths")
        .Method("Contains", [](const B& b, std::string_view name) { return b.Contains(name); }, {"name"})
        .Method("LoadAsset", [](B& b, std::string_view name) { return b.LoadAsset(name); }, {"name"})
        .Method<&B::Unload>("Unload", {"unloadAllLoadedObjects"})
        .Static("LoadFromFile", [](const std::string& path) { return B::LoadFromFile(path); }, {"path"})
        .Static("LoadFromFile",
                [](const std::string& path, std::uint64_t offset) { return B::LoadFromFile(path, offset); },
                {"path", "offset"})
        .Static<&B::GetAllLoadedAssetBundles>("GetAllLoadedAssetBundles")
        .Static<&B::UnloadAllAssetBundles>("UnloadAllAssetBundles", {"unloadAllObjects"});
    R::Static<Resources>("Engine.Resources")
        .Static("Load", [](std::string_view path) { return Resources::Load(path); }, {"path"});
}

} // namespace Engine
