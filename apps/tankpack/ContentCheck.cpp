#include "ContentCheck.h"

#include "Packer.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/core/Ref.h"
#include "engine/scene/Scene.h"

#include <fmt/format.h>

#include <algorithm>

namespace Tools {

namespace {

// Leaves first: what a document refers to is checked (and named) before the document.
int Stage(const std::string& extension) {
    if (extension == ".prefab") return 2;
    if (extension == ".scene") return 3;
    if (extension == ".mat" || extension == ".atlas" || extension == ".asset") return 1;
    return 0;
}

// The archives opened for the check, unloaded with everything loaded from them on every path.
struct OpenArchives {
    std::map<std::string, Engine::Ref<Engine::AssetBundle>> byName;
    ~OpenArchives() {
        for (auto& [name, bundle] : byName)
            if (bundle) bundle->Unload(true);
    }
};

} // namespace

void CheckContent(const std::vector<CheckedBundle>& bundles) {
    OpenArchives open;
    for (const CheckedBundle& bundle : bundles) {
        Engine::AssetBundle* archive = Engine::AssetBundle::LoadFromMemory(bundle.archive, 18);
        if (!archive)
            throw PackError(fmt::format("bundle '{}': the archive written does not open", bundle.name));
        open.byName[bundle.name] = archive;
    }
    for (const CheckedBundle& bundle : bundles) {
        Engine::AssetBundle* archive = open.byName[bundle.name].get();
        const std::vector<std::string>& entries = archive->GetAllAssetNames();
        std::vector<int> order(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return Stage(Engine::AssetDecoders::Extension(entries[static_cast<std::size_t>(a)])) <
                   Stage(Engine::AssetDecoders::Extension(entries[static_cast<std::size_t>(b)]));
        });
        for (const int entry : order) {
            const std::string& path = entries[static_cast<std::size_t>(entry)];
            if (path.ends_with(".gc64.bytes")) continue; // compiled when packed
            Engine::AssetContext context;
            context.document = bundle.sourceFolder + "/" + path;
            // The client resolves a reference in the same archive, then in the loaded ones: here those
            // are the bundle's dependencies, which the client loads first.
            context.resolveAsset = [&](std::string_view name) -> Engine::Object* {
                if (archive->FindEntry(name) == entry) return nullptr;
                if (Engine::Object* own = archive->LoadAsset(name)) return own;
                for (const std::string& dependency : bundle.loads) {
                    Engine::AssetBundle* other = open.byName[dependency].get();
                    if (other && other->Contains(name))
                        if (Engine::Object* found = other->LoadAsset(name)) return found;
                }
                return nullptr;
            };
            try {
                const std::string bytes = archive->ReadEntry(entry);
                if (Engine::AssetDecoders::Extension(path) == ".scene") {
                    // Built inactive into a scene of its own: checked, nothing runs.
                    Engine::Scene staging(Engine::AssetDecoders::AssetName(path));
                    Engine::ObjectTree::BuildScene(bytes, context, staging, false);
                } else if (Engine::Object* asset = Engine::AssetDecoders::Decode(path, bytes, context)) {
                    Engine::Object::DestroyImmediate(asset);
                }
            } catch (const std::exception& e) {
                const std::string what = e.what();
                // Decoders name the document themselves; a bare fault gets the file put in front.
                throw PackError(what.find(context.document) == std::string::npos
                                    ? fmt::format("{}: {}", context.document, what)
                                    : what);
            }
        }
    }
}

} // namespace Tools
