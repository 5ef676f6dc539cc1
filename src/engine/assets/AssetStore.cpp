/*
 * Keeps handles to assets that have outlived their bundle, so they can be destroyed together on
 * request or at program exit.
 */
#include "engine/assets/AssetStore.h"

#include "engine/core/Ref.h"

#include <algorithm>
#include <vector>

namespace Engine {

namespace {

struct Store {
    std::vector<Ref<Object>> assets;
    ~Store() { Clear(); }
    void Clear() {
        // The list is taken out first, so an asset adopted during destruction goes into a fresh
        // list and does not disturb the loop.
        std::vector<Ref<Object>> taken = std::move(assets);
        assets.clear();
        for (Ref<Object>& asset : taken)
            Object::DestroyImmediate(asset.get());
    }
    void Prune() {
        assets.erase(std::remove_if(assets.begin(), assets.end(), [](const Ref<Object>& r) { return !r; }),
                     assets.end());
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

} // namespace

void AssetStore::Adopt(Object* asset) {
    if (!asset) return;
    Store& store = TheStore();
    // Dead handles are swept only at multiples of 64, which keeps most adoptions cheap: 64 entries
    // with 10 dead shrink to 54 before the new one is added.
    if (store.assets.size() >= 64 && store.assets.size() % 64 == 0) store.Prune();
    store.assets.emplace_back(asset);
}

void AssetStore::DestroyAll() {
    TheStore().Clear();
}

int AssetStore::count() {
    TheStore().Prune();
    return static_cast<int>(TheStore().assets.size());
}

} // namespace Engine
