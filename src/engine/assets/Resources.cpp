/*
 * Turns a path relative to the Resources folder into a decoded object, with one cache shared by
 * all calls. A call tries the path as written, then the file it resolves to, and only then reads
 * and decodes the bytes. Decoding can call back into the loader for the assets a document names,
 * so the files being decoded are tracked to stop cycles.
 */
#include "engine/assets/Resources.h"

#include "engine/app/Application.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/FileBytes.h"
#include "engine/core/Debug.h"
#include "engine/core/Ref.h"
#include "engine/core/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <map>
#include <vector>

namespace Engine {

namespace {

// Local to the function, so the map is built on first use, even during static initialisation. One
// object may sit under several keys.
std::map<std::string, Ref<Object>, std::less<>>& Cache() {
    static std::map<std::string, Ref<Object>, std::less<>> cache;
    return cache;
}

bool SafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    // Compares whole segments: "a/../b" is refused, while "a..b" passes because no segment equals
    // "..".
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The file itself, else the one in its folder whose name without extension matches.
std::filesystem::path Locate(const std::filesystem::path& root, std::string_view path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exact = root / std::string(path);
    if (fs::is_regular_file(exact, ec)) return exact;
    const fs::path folder = exact.parent_path();
    const std::string stem = exact.filename().string();
    if (!fs::is_directory(folder, ec)) return {};
    fs::path found;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (!item.is_regular_file(ec)) continue;
        const fs::path& p = item.path();
        // Directory order is unspecified, so the smallest path wins: with icon.jpg and icon.png
        // present, "icon" gives icon.jpg.
        if (EqualsIgnoreCase(p.stem().string(), stem) && (found.empty() || p < found)) found = p;
    }
    return found;
}

} // namespace

Object* Resources::Load(std::string_view path) {
    auto cached = Cache().find(path);
    if (cached != Cache().end() && cached->second) return cached->second.get();
    if (!SafeRelative(path)) return nullptr;
    const std::filesystem::path root = std::filesystem::path(Application::dataPath()) / "Resources";
    const std::filesystem::path file = Locate(root, path);
    if (file.empty()) return nullptr;
    // "a/b" and "a/b.png" are one asset.
    const std::string key = file.lexically_normal().string();
    cached = Cache().find(key);
    if (cached != Cache().end() && cached->second) {
        // Stores this spelling too, so the next call with it ends at the first lookup without
        // touching the disk.
        Cache()[std::string(path)] = cached->second;
        return cached->second.get();
    }
    std::string why;
    const std::optional<std::string> bytes = FileBytes::TryRead(file.string(), why);
    if (!bytes) {
        Debug::LogError(fmt::format("Resources.Load '{}': cannot read {}: {}", path, file.string(), why));
        return nullptr;
    }
    // Documents that name each other end here instead of recursing for ever.
    static std::vector<std::string> decoding;
    if (std::find(decoding.begin(), decoding.end(), key) != decoding.end()) {
        Debug::LogError(
            fmt::format("Resources.Load '{}': it refers to itself through other resources", path));
        return nullptr;
    }
    decoding.push_back(key);
    // Pops on every way out, exceptions included; a key left behind would make each later load of
    // this file look like a cycle.
    struct Pop {
        ~Pop() { decoding.pop_back(); }
    } pop;
    AssetContext context;
    context.document = file.string();
    context.resolveAsset = [](std::string_view name) { return Load(name); };
    try {
        Object* asset = AssetDecoders::Decode(file.filename().string(), *bytes, context);
        AssetStore::Adopt(asset);
        // Stored only after a successful decode, so a failed load is tried again on the next call.
        Cache()[std::string(path)] = asset;
        Cache()[key] = asset;
        return asset;
    } catch (const std::exception& e) {
        Debug::LogError(fmt::format("Resources.Load '{}': {}", path, e.what()));
        return nullptr;
    }
}

void Resources::ClearCache() {
    Cache().clear();
}

} // namespace Engine
