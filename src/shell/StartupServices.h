#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Engine {
class GameObject;
class Object;
} // namespace Engine

namespace Game {

class Main;

// What the start-up asks of the managers. The shell sits below the script, resource and network folders,
// so the one that builds on all of them implements this and hands it to Main::SetStartupServices.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    // Adds a ResourceManager, a LuaManager and a NetManager to `gameManager`, in that order, storing each
    // in its Managers slot right after it is added.
    virtual void AddManagers(Engine::GameObject& gameManager) = 0;
    // Takes the InputManager component of `inputManager` into Managers::InputManager (null when absent).
    virtual void TakeInputManager(Engine::GameObject& inputManager) = 0;
    virtual void LoadIndexFile(bool fromMainLuaVM) = 0;
    virtual void StartLuaVM() = 0;
    // True while a script of the running VM is on the call stack: the VM cannot be restarted under it.
    virtual bool ScriptRunning() const = 0;
    // Runs "return require '<module>'" under the chunk name "chunk", reads the field "Start" of the table
    // it returns and calls it with `main`. Script errors propagate.
    virtual void RunStart(std::string_view module, Main& main) = 0;
    // Loads `assetName` of the archive `abName`; `done` gets the first loaded object on the main thread.
    virtual void LoadAsset(const std::string& abName, const std::string& assetName,
                           std::function<void(Engine::Object* first)> done) = 0;
    // Takes the AudioManager component of the audio manager's copy into Managers::AudioManager.
    virtual void TakeAudioManager(Engine::GameObject& copy) = 0;
};

} // namespace Game
