#pragma once

#include "engine/loop/AsyncOperation.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

// Loads scene documents: by name from the loaded scene archives, or from a file.
class SceneLoader {
public:
    SceneLoader() = delete;

    // Single replaces the loaded scenes (objects marked to survive stay); Additive adds the objects.
    // Throws std::runtime_error naming the scene when no loaded archive holds it, ObjectTreeError when the
    // document does not load (the loaded scenes are kept then).
    static std::vector<GameObject*> LoadScene(std::string_view sceneName, LoadSceneMode mode);
    // Completes on the main thread in a later frame; a failure is logged.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view sceneName, LoadSceneMode mode);
    // A scene document from a file, into the active scene (Single replaces it first).
    static std::vector<GameObject*> LoadSceneFile(const std::string& path, LoadSceneMode mode);
};

} // namespace Engine
