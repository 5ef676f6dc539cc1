#include "script/SourceWatcher.h"

#include "engine/app/Settings.h"
#include "engine/assets/FileWatcher.h"
#include "engine/core/Debug.h"
#include "engine/core/Ref.h"
#include "engine/lua/LuaEntry.h"
#include "engine/lua/LuaVM.h"
#include "script/LuaManager.h"
#include "shell/AppConst.h"
#include "shell/Managers.h"

#include <lua.hpp>

#include <fmt/format.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace Game {

namespace {

char kTrackerKey;
char kFailedKey;
constexpr const char* kProbe = "SourceWatcher.probe";

// What one VM loaded from source files; lives in the VM as a userdata and goes with it.
struct Tracker {
    Engine::FileWatcher files;
    std::vector<std::string> modules; // by watcher id
};

// The chunk name `require` gives a source module: a/b/c.lua.
std::string SourceName(const std::string& module) {
    std::string name = module;
    for (char& c : name)
        if (c == '.') c = '/';
    return name + ".lua";
}

// The source module's chunk name, or empty when the host loader would not read it from the source folder.
std::string ChunkName(const std::string& module) {
    if (AppConst::LuaBundleMode || module.empty() || module.find("emmy_core") != std::string::npos) return {};
    return SourceName(module);
}

int CollectTracker(lua_State* L) {
    static_cast<Tracker*>(lua_touserdata(L, 1))->~Tracker();
    return 0;
}

// package.loaders entry in front of the host searcher (upvalue 1), which it asks in turn; upvalue 2 is the
// tracker. The file is looked at before the host loader reads it, so an edit in between is not missed.
int TrackingSearcher(lua_State* L) {
    const char* requested = luaL_checkstring(L, 1);
    {
        auto* tracker = static_cast<Tracker*>(lua_touserdata(L, lua_upvalueindex(2)));
        const std::string module = requested;
        const std::string chunk = ChunkName(module);
        if (!chunk.empty()) {
            const std::string path = LuaManager::SourceDir() + chunk;
            if (Engine::FileWatcher::Exists(path)) {
                const Engine::FileWatcher::Id id = tracker->files.Watch(path);
                if (id == tracker->modules.size())
                    tracker->modules.push_back(module);
                else
                    tracker->modules[id] = module;
            }
        }
    } // nothing of ours is left when the host searcher raises
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int FailingProbe(lua_State* L) {
    lua_pushliteral(L, "probe");
    return -1;
}

// What `require` leaves in package.loaded for a module whose run failed, as this VM shows it to scripts (a
// number in LuaJIT's 64-bit build): learnt from one failing require, kept in the registry.
void LearnFailedMarker(lua_State* L) {
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = top + 1;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    const int preload = top + 3;
    lua_pushcfunction(L, &Engine::Lua::Entry<FailingProbe>);
    lua_setfield(L, preload, kProbe);
    lua_getglobal(L, "require");
    lua_pushstring(L, kProbe);
    lua_pcall(L, 1, 0, 0);
    lua_pushlightuserdata(L, &kFailedKey);
    lua_getfield(L, loaded, kProbe);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushnil(L);
    lua_setfield(L, preload, kProbe);
    lua_pushnil(L);
    lua_setfield(L, loaded, kProbe);
    lua_settop(L, top);
}

bool IsFailedMarker(lua_State* L, int index) {
    lua_pushlightuserdata(L, &kFailedKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool marker = !lua_isnil(L, -1) && lua_rawequal(L, -1, index);
    lua_pop(L, 1);
    return marker;
}

// (new, old, name): calls new:OnReload(old, name) when the table has that function.
int CallOnReload(lua_State* L) {
    lua_getfield(L, 1, "OnReload");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_insert(L, 1);
    lua_call(L, 3, 0);
    return 0;
}

Tracker* FindTracker(lua_State* L) {
    lua_pushlightuserdata(L, &kTrackerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* tracker = static_cast<Tracker*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return tracker;
}

struct Reload {
    std::string module;
    std::string path;
    Engine::FileWatcher::Event event;
    std::string content;
};

// Runs the new chunk as `require` would and binds its value; on any error the old value stays bound.
bool ReloadModule(Engine::Lua::VM& vm, const Reload& r) {
    lua_State* L = vm.state();
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    const int loaded = top + 1;
    lua_getfield(L, loaded, r.module.c_str());
    const int old = top + 2;
    // The script dropped it from package.loaded: its next require loads it afresh anyway.
    if (lua_isnil(L, old)) {
        lua_settop(L, top);
        return false;
    }
    const auto fail = [&](const char* stage, const Engine::Lua::ScriptError& e) {
        lua_settop(L, old);
        lua_pushvalue(L, old);
        lua_setfield(L, loaded, r.module.c_str());
        lua_settop(L, top);
        Engine::Debug::LogError(
            fmt::format("SourceWatcher: {} module '{}' ({}) failed; the old one stays: {}", stage, r.module,
                        r.path, e.what()));
        return false;
    };
    try {
        vm.Load(r.content, SourceName(r.module));
        lua_pushstring(L, r.module.c_str());
        vm.Call(1, 1);
    } catch (const Engine::Lua::ScriptError& e) {
        return fail("reloading", e);
    }
    // As require: the chunk's value, else what it put in package.loaded itself, else true.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, loaded, r.module.c_str());
        if (lua_rawequal(L, -1, old)) {
            lua_pop(L, 1);
            lua_pushboolean(L, 1);
        }
    }
    const int fresh = lua_gettop(L);
    lua_pushvalue(L, fresh);
    lua_setfield(L, loaded, r.module.c_str());
    if (lua_istable(L, fresh)) {
        lua_pushcfunction(L, &Engine::Lua::Entry<CallOnReload>);
        lua_pushvalue(L, fresh);
        // A module whose first run failed has require's marker there, which is nothing to a script.
        if (IsFailedMarker(L, old))
            lua_pushnil(L);
        else
            lua_pushvalue(L, old);
        lua_pushstring(L, r.module.c_str());
        try {
            vm.Call(3, 0);
        } catch (const Engine::Lua::ScriptError& e) {
            return fail("OnReload of", e);
        }
    }
    lua_settop(L, top);
    Engine::Debug::Log(fmt::format("SourceWatcher: reloaded module '{}' from {}", r.module, r.path));
    return true;
}

} // namespace

bool SourceWatcher::Enabled() {
    return Engine::Settings::GetBool("lua.watch");
}

void SourceWatcher::Install(Engine::Lua::VM& vm) {
    lua_State* L = vm.state();
    new (lua_newuserdata(L, sizeof(Tracker))) Tracker();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Engine::Lua::Entry<CollectTracker>);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &kTrackerKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    LearnFailedMarker(L);
    // The VM put the host searcher right after package.preload.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 2);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &Engine::Lua::Entry<TrackingSearcher>, 2);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 3);
}

int SourceWatcher::ReloadChanged(LuaManager& manager) {
    Engine::Lua::VM* vm = manager.LuaVM.get();
    if (!vm || manager.ScriptRunning()) return 0;
    Tracker* tracker = FindTracker(vm->state());
    if (!tracker) return 0;
    const std::vector<Engine::FileWatcher::Change>& changes = tracker->files.Poll();
    if (changes.empty()) return 0;
    // Taken out first: the scripts run below may require more modules, which grows the tracker.
    std::vector<Reload> reloads;
    reloads.reserve(changes.size());
    for (const Engine::FileWatcher::Change& c : changes)
        reloads.push_back({tracker->modules[c.id], tracker->files.path(c.id), c.event, c.content});
    const Engine::Ref<LuaManager> self(&manager);
    int reloaded = 0;
    for (const Reload& r : reloads) {
        // An OnReload may have destroyed the manager or asked for a new VM: this VM's reloads end there.
        if (!self || self->LuaVM.get() != vm) break;
        if (r.event == Engine::FileWatcher::Event::Deleted) {
            Engine::Debug::LogWarning(
                fmt::format("SourceWatcher: module '{}': {} was deleted or emptied; the loaded module stays",
                            r.module, r.path));
            continue;
        }
        if (ReloadModule(*vm, r)) ++reloaded;
    }
    return reloaded;
}

void SourceWatcher::Start() {
    Engine::StartCoroutine(*this, Watch());
}

Engine::Coroutine SourceWatcher::Watch() {
    for (;;) {
        co_await Engine::YieldInstruction::WaitForEndOfFrame();
        try {
            if (LuaManager* manager = Managers::LuaManager.get()) ReloadChanged(*manager);
        } catch (const std::exception& e) {
            Engine::Debug::LogException(e, "SourceWatcher");
        }
    }
}

} // namespace Game
