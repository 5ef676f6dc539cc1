#include "startup/GameStartup.h"

#include "audio/AudioManager.h"
#include "audio/AudioSrc.h"
#include "engine/core/Debug.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaVM.h"
#include "engine/scene/GameObject.h"
#include "input/InputManager.h"
#include "net/NetManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/Main.h"
#include "shell/Managers.h"

#include <fmt/format.h>
#include <lua.hpp>

#include <memory>
#include <stdexcept>

namespace Game {

namespace {

template <class T> T& Registered(const Engine::Ref<T>& slot, const char* name) {
    if (!slot) throw std::runtime_error(fmt::format("start-up: Managers.{} is not set", name));
    return *slot;
}

} // namespace

void GameStartup::Install() {
    s_failure.clear();
    Main::SetStartupServices(std::make_shared<GameStartup>());
    AudioSrc::SetManagerLookup([] { return Managers::AudioManager.get(); });
}

void GameStartup::AddManagers(Engine::GameObject& gameManager) {
    Managers::ResourceManager = gameManager.AddComponent<ResourceManager>();
    Managers::LuaManager = gameManager.AddComponent<LuaManager>();
    Managers::NetManager = gameManager.AddComponent<NetManager>();
}

void GameStartup::TakeInputManager(Engine::GameObject& inputManager) {
    Managers::InputManager = inputManager.GetComponent<InputManager>();
    // The boot goes on: only the touch controls are missing then.
    if (!Managers::InputManager)
        Engine::Debug::LogWarning("Main: the start scene's InputManager has no InputManager component");
}

void GameStartup::Fail(const std::string& reason) {
    if (!s_failure.empty()) return;
    s_failure = reason;
    Engine::Debug::LogError("start-up: the boot cannot go on: " + reason);
}

void GameStartup::LoadIndexFile(bool fromMainLuaVM) {
    // The loader logs a failure and the boot goes on: the script VM may still find its archive through the
    // other index, and what cannot load without a manifest fails where it is asked for.
    Registered(Managers::ResourceManager, "ResourceManager").LoadIndexFile(fromMainLuaVM);
}

void GameStartup::StartLuaVM() {
    try {
        Registered(Managers::LuaManager, "LuaManager").StartLuaVM();
    } catch (const std::exception& e) {
        // A damaged index: when the loader failed on it with the same fault, its reason names the file.
        const ResourceManager* resources = Managers::ResourceManager.get();
        const std::string index = resources ? resources->IndexLoadError() : std::string();
        Fail(index.find(e.what()) == std::string::npos ? std::string("starting the script VM: ") + e.what()
                                                       : index + " (the script VM did not start)");
        throw;
    }
}

bool GameStartup::ScriptRunning() const {
    const LuaManager* manager = Managers::LuaManager.get();
    return manager && manager->ScriptRunning();
}

void GameStartup::RunStart(std::string_view module, Main& main) {
    try {
        RunStartOf(module, main);
    } catch (const std::exception& e) {
        // With no index loaded the VM finds no script archive: the index is what to name, on the first line.
        const ResourceManager* resources = Managers::ResourceManager.get();
        const std::string index = resources ? resources->IndexLoadError() : std::string();
        Fail(index.empty() ? fmt::format("module {}: {}", module, e.what())
                           : fmt::format("module {} ({}): {}", module, index, e.what()));
        throw;
    }
}

void GameStartup::RunStartOf(std::string_view module, Main& main) {
    LuaManager& manager = Registered(Managers::LuaManager, "LuaManager");
    if (!manager.LuaVM) throw std::runtime_error("start-up: the script VM is not running");
    Engine::Lua::VM& vm = *manager.LuaVM;
    lua_State* L = vm.state();
    const int top = lua_gettop(L);
    try {
        vm.Run(fmt::format("return require '{}'", module), "chunk", 1);
        if (!lua_istable(L, -1))
            throw std::runtime_error(fmt::format("module {} did not return a table", module));
        lua_getfield(L, -1, "Start");
        if (!lua_isfunction(L, -1)) throw std::runtime_error("no such function Start");
        Engine::Lua::PushObject(L, &main);
        vm.Call(1, 0);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    lua_settop(L, top);
}

void GameStartup::LoadAsset(const std::string& abName, const std::string& assetName,
                            std::function<void(Engine::Object* first)> done) {
    Registered(Managers::ResourceManager, "ResourceManager")
        .LoadAsset(
            abName,
            [done = std::move(done)](const std::vector<Engine::Ref<Engine::Object>>& objects) {
                done(objects.empty() ? nullptr : objects.front().get());
            },
            std::vector<std::string>{assetName},
            // The completion never runs then: without this asset the boot has nowhere to go.
            [assetName](const std::string& reason) {
                Fail(fmt::format("the asset {}: {}", assetName, reason));
            });
}

void GameStartup::TakeAudioManager(Engine::GameObject& copy) {
    Managers::AudioManager = copy.GetComponent<AudioManager>();
}

} // namespace Game
