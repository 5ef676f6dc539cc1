/*
 * Tells a folder, a missing file and a loader fault apart, each with its own message.
 */
#include "StartScene.h"

#include "engine/assets/SceneLoader.h"

#include <filesystem>
#include <stdexcept>

void LoadStartScene(const std::string& dataDir) {
    const std::string path = (std::filesystem::path(dataDir) / "Start.scene").string();
    // With an error code the checks return false rather than throw, so an unreadable path reports
    // "no such file".
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("start scene " + path + ": is a folder, not a file");
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("start scene " + path + ": no such file");
    try {
        Engine::SceneLoader::LoadSceneFile(path, Engine::LoadSceneMode::Single);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("start scene: ") + e.what());
    }
}
