#pragma once

#include "engine/assets/AssetBundle.h"
#include "engine/core/Ref.h"
#include "engine/loop/Coroutine.h"
#include "engine/lua/LuaVM.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct lua_State;

namespace Game {

// Owns the script VM: builds it with the host loader and the built-in modules, serves `require` from the
// script source folder or the built-in resources, and runs the VM's housekeeping once a second of game time.
class LuaManager : public Engine::Behaviour {
public:
    static constexpr float GCInterval = 1.0f;
    // Game time of the last housekeeping tick.
    static inline float LastGCTime = 0.0f;

    std::unique_ptr<Engine::Lua::VM> LuaVM;

    // Called from a script, both run at the end of the frame, once the script has returned: closing the VM
    // now would free the state under it. The last request of a frame wins.
    void StartLuaVM();
    void StopLuaVM();
    // True while the host is inside a call into the VM.
    bool ScriptRunning() const;
    // (Re)opens the script archive named by the downloaded index, else by the shipped one (archive mode).
    void LoadScriptBundle();
    // The script archive named by the index file at `indexFilePath`, or null (unreadable index: logged).
    // Throws when the index is damaged.
    static Engine::AssetBundle* LoadScriptBundleEx(const std::string& indexFilePath);
    // Waits on `to_yield` for one step, then calls `callback`; the returned routine is not started.
    std::shared_ptr<Engine::IEnumerator> LoadCoroutine(Engine::YieldInstruction to_yield,
                                                       std::function<void()> callback);

    static std::unique_ptr<Engine::Lua::VM> CreateVM();
    // The host module loader: may rewrite `name` into the chunk name; nothing lets the next searcher try.
    static std::optional<std::string> GameLuaLoader(std::string& name);
    // Openers of the built-in modules "protobuf.c", "bit" and "struct".
    static int LoadLuaPbc(lua_State* L);
    static int LoadLuaBit(lua_State* L);
    static int LoadLuaStruct(lua_State* L);

    // Suffix of precompiled chunk assets for this process's word size.
    static const std::string& jitType();
    // The folder `require` reads sources from in source mode (`--lua-source`, else AppConst.LuaSourceDir).
    static std::string SourceDir();

    void Update() override;
    void OnDestroy() override;

private:
    enum class Pending { None, Stop, Start };
    void Defer(Pending what, const char* operation);
    static Engine::Coroutine RunPending(Engine::Ref<LuaManager> self);

    Pending _pending = Pending::None;
    static inline Engine::Ref<Engine::AssetBundle> ScriptsBundle;
};

} // namespace Game
