/*
 * Finds a scene document, by name in the loaded archives or by file path, and builds its objects
 * into a scene. Both routes prepare a context whose resolver turns asset names into objects, then
 * share one build step that handles the load mode. The deferred variant runs the by-name route in
 * a later frame and logs errors instead of throwing them.
 */
#include "engine/assets/SceneLoader.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/FileBytes.h"
#include "engine/assets/NextFrame.h"
#include "engine/assets/ObjectTree.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/scene/Scene.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Engine {

namespace {

// Additive builds straight into the active scene. Single runs the same text twice, so the
// context's resolver must stay usable for both passes. An exception from either build reaches the
// caller.
std::vector<GameObject*> Build(std::string_view text, const AssetContext& context,
                               const std::string& sceneName, LoadSceneMode mode) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("LoadScene: no running player");
    if (mode == LoadSceneMode::Additive) return ObjectTree::BuildScene(text, context, player->activeScene());
    // Built into a fresh scene first, so a broken document leaves the loaded scenes as they are.
    Scene staging(sceneName);
    ObjectTree::BuildScene(text, context, staging, false); // checks the document; nothing runs
    // The document is sound: replace the scene and build it for real.
    Scene& next = SceneManager::NewActiveScene(sceneName);
    return ObjectTree::BuildScene(text, context, next);
}

} // namespace

std::vector<GameObject*> SceneLoader::LoadScene(std::string_view sceneName, LoadSceneMode mode) {
    for (AssetBundle* bundle : AssetBundle::GetAllLoadedAssetBundles()) {
        if (!bundle->isStreamedSceneAssetBundle()) continue;
        const int entry = bundle->FindEntry(sceneName);
        if (entry < 0 ||
            AssetDecoders::Extension(bundle->GetAllAssetNames()[static_cast<std::size_t>(entry)]) != ".scene")
            continue;
        const std::string bytes = bundle->ReadEntry(entry);
        AssetContext context;
        context.document =
            fmt::format("{}:{}", bundle->name(), bundle->GetAllAssetNames()[static_cast<std::size_t>(entry)]);
        // The resolver tests this Ref at each call, so a bundle that has gone is skipped rather
        // than dereferenced.
        Ref<AssetBundle> self(bundle);
        // The scene's own archive wins when several hold an asset of the same name; the others are
        // tried in list order, and only if they contain it.
        context.resolveAsset = [self](std::string_view name) -> Object* {
            if (self)
                if (Object* own = self->LoadAsset(name)) return own;
            for (AssetBundle* other : AssetBundle::GetAllLoadedAssetBundles())
                if (other != self.get() && other->Contains(name))
                    if (Object* found = other->LoadAsset(name)) return found;
            return nullptr;
        };
        return Build(bytes, context, AssetDecoders::AssetName(sceneName), mode);
    }
    throw std::runtime_error(
        fmt::format("LoadScene: no loaded scene archive holds the scene '{}'", sceneName));
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneAsync(std::string_view sceneName, LoadSceneMode mode) {
    auto operation = std::make_shared<AsyncOperation>();
    // The name is copied because the caller's view may be gone when the callback runs; the
    // captured pointer keeps the operation alive until then.
    RunNextFrame([operation, name = std::string(sceneName), mode] {
        try {
            LoadScene(name, mode);
        } catch (const std::exception& e) {
            Debug::LogError(fmt::format("LoadSceneAsync '{}': {}", name, e.what()));
        }
        // Reached after a logged failure too, so completion alone does not mean that the scene
        // loaded.
        operation->Complete();
    });
    return operation;
}

std::vector<GameObject*> SceneLoader::LoadSceneFile(const std::string& path, LoadSceneMode mode) {
    std::string why;
    const std::optional<std::string> text = FileBytes::TryRead(path, why);
    if (!text) throw std::runtime_error(fmt::format("{}: cannot read the scene file: {}", path, why));
    AssetContext context;
    context.document = path;
    // No archive stands behind a loose file, so each asset name resolves to null.
    context.resolveAsset = [](std::string_view) -> Object* { return nullptr; };
    return Build(*text, context, std::filesystem::path(path).stem().string(), mode);
}

} // namespace Engine
