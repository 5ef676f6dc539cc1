#pragma once

#include "shell/StartupServices.h"

#include <string>

namespace Game {

// The start-up on the real managers: the resource manager, the script VM manager and the network manager.
class GameStartup final : public StartupServices {
public:
    // Installs a GameStartup as Main's start-up services and points the audio emitters at the registry's
    // audio manager.
    static void Install();
    // Why the boot cannot go on (the file and the fault), or empty. The first failure is kept; it is logged
    // as an error once.
    static const std::string& Failure() { return s_failure; }

    void AddManagers(Engine::GameObject& gameManager) override;
    void TakeInputManager(Engine::GameObject& inputManager) override;
    void LoadIndexFile(bool fromMainLuaVM) override;
    void StartLuaVM() override;
    bool ScriptRunning() const override;
    void RunStart(std::string_view module, Main& main) override;
    void LoadAsset(const std::string& abName, const std::string& assetName,
                   std::function<void(Engine::Object* first)> done) override;
    void TakeAudioManager(Engine::GameObject& copy) override;

private:
    static void Fail(const std::string& reason);
    void RunStartOf(std::string_view module, Main& main);
    static inline std::string s_failure;
};

} // namespace Game
