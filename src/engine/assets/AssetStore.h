#pragma once

#include "engine/core/Object.h"

namespace Engine {

// Keeps asset objects that no archive owns any more (an archive unloaded without its objects, built-in
// resources) until they are destroyed or the process ends.
class AssetStore {
public:
    AssetStore() = delete;
    static void Adopt(Object* asset);
    // Destroys every adopted asset still alive.
    static void DestroyAll();
    static int count();
};

} // namespace Engine
