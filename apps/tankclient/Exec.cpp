/*
 * Builds the manager objects a script run needs and then runs one Lua file on them. StartExec
 * reads the file before it builds anything, so an unreadable path throws with no managers created;
 * after that it publishes the arguments and runs the text. A script error becomes exit code 1, a
 * quit asked for during the script gives the application's own code, and an empty result tells the
 * caller to go on to the frame loop.
 */
#include "Exec.h"

#include "engine/app/Application.h"
#include "engine/assets/FileBytes.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Debug.h"
#include "engine/lua/LuaVM.h"
#include "engine/scene/GameObject.h"
#include "net/NetManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/Main.h"
#include "shell/Managers.h"

#include <lua.hpp>

#include <iostream>
#include <optional>
#include <stdexcept>

Game::LuaManager* StartManagers(bool sourceMode) {
    // What the start-up builds: the root with Main, the manager object with the asset loader, the script VM
    // and the network manager, in that order.
    Engine::GameObject* root = Engine::GameObject::Create("Main");
    root->AddComponent<Engine::AudioListener>();
    root->AddComponent<Game::Main>();
    // Main runs the behaviour callback: like the start-up's root it outlives the scenes a script loads.
    Engine::GameObject::DontDestroyOnLoad(root);
    Engine::GameObject* managers = Engine::GameObject::Create("GameManager");
    Engine::GameObject::DontDestroyOnLoad(managers);
    Game::Managers::GameManager = managers;
    Game::Managers::ResourceManager = managers->AddComponent<Game::ResourceManager>();
    Game::LuaManager* lua = managers->AddComponent<Game::LuaManager>();
    Game::Managers::LuaManager = lua;
    Game::Managers::NetManager = managers->AddComponent<Game::NetManager>();
    // Cleared before StartLuaVM, so that the VM starts with the flag in place; without
    // `sourceMode` its present value is left alone.
    if (sourceMode) Game::AppConst::LuaBundleMode = false;
    lua->StartLuaVM();
    return lua;
}

std::optional<int> StartExec(const ExecRun& run) {
    std::string why;
    const std::optional<std::string> text = Engine::FileBytes::TryRead(run.file, why);
    if (!text) throw std::runtime_error("--exec: cannot read '" + run.file + "': " + why);

    Game::LuaManager* lua = StartManagers(run.sourceMode);

    lua_State* L = lua->LuaVM->state();
    // The file goes to index 0 and the arguments from 1 up: `a.lua x y` gives arg[0] = a.lua,
    // arg[1] = x, arg[2] = y. The size hints are two array slots and one hash slot, as index 0
    // lies outside the array part.
    lua_createtable(L, static_cast<int>(run.args.size()), 1);
    lua_pushstring(L, run.file.c_str());
    lua_rawseti(L, -2, 0);
    for (std::size_t i = 0; i < run.args.size(); ++i) {
        lua_pushstring(L, run.args[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "arg");

    try {
        lua->LuaVM->Run(*text, run.file);
    } catch (const Engine::Lua::ScriptError& e) {
        std::cerr << "tankclient: " << e.what() << "\n";
        return 1;
    }
    if (Engine::Application::quitRequested()) return Engine::Application::exitCode();
    return std::nullopt;
}
