#pragma once

#include "shell/StartupServices.h"

namespace Game {

// The start-up on the real managers: the resource manager, the script VM manager and the network manager.
class GameStartup final : public StartupServices {
public:
    // Installs a GameStartup as Main's start-up services and points the audio emitters at the registry's
    // audio manager.
    static void Install();

    void AddManagers(Engine::GameObject& gameManager) override;
    void TakeInputManager(Engine::GameObject& inputManager) override;
    void LoadIndexFile(bool fromMainLuaVM) override;
    void StartLuaVM() override;
    bool ScriptRunning() const override;
    void RunStart(std::string_view module, Main& main) override;
    void LoadAsset(const std::string& abName, const std::string& assetName,
                   std::function<void(Engine::Object* first)> done) override;
    void TakeAudioManager(Engine::GameObject& copy) override;
};

} // namespace Game
