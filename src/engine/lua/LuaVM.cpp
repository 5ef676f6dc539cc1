/*
 * Creates and owns one Lua state and lets host code load and call scripts, with failures raised as
 * ScriptError. Load leaves a chunk on the stack and Call runs it with the error handler
 * underneath; a failed pcall leaves message and trace as one string, which PopError splits again.
 * Handles into the state share a VMLink whose L is cleared before the state closes, so a LuaRef
 * that outlives the VM neither pushes nor releases anything. Modules that scripts require reach
 * the host loaders through a searcher the constructor installs.
 */
#include "engine/lua/LuaVM.h"

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/StepProfile.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaEntry.h"

#include <lua.hpp>

#include <cassert>
#include <string>

namespace Engine::Lua {

namespace {

char kVMKey;
char kHandlerKey;
constexpr const char* kTraceMark = "\nstack traceback:";

std::string Compose(const std::string& message, const std::string& trace) {
    return trace.empty() ? message : message + "\n" + trace;
}

// Message plus trace; non-string errors are shown through tostring.
int ErrorHandler(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
            msg = lua_tostring(L, -1);
        else
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    // Level 0 would be this handler itself, so the trace starts one level up.
    luaL_traceback(L, L, msg, 1);
    lua_replace(L, 1);
    lua_settop(L, 1);
    return 1;
}

// print(...) -> one info line of the engine log, values separated by tabs as the stock print does.
int Print(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) {
            lua_pushliteral(L, "'tostring' must return a string to 'print'");
            return -1;
        }
        if (i > 1) luaL_addchar(&b, '\t');
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    try {
        Engine::Debug::Log(std::string_view(text, len));
    } catch (const std::exception&) {
        // A failing log sink must not unwind through the VM.
    }
    lua_pop(L, 1);
    return 0;
}

} // namespace

struct LoaderAccess {
    // Asks the host loaders; leaves the loaded chunk (returns 1), a "not found" note (1) or an error message
    // (-1) on the stack. Every C++ object is gone before the caller raises anything.
    static int Find(lua_State* L, VM* vm, const char* requested) {
        std::string name = requested;
        std::optional<std::string> chunk;
        std::string failure;
        try {
            for (VM::Loader& loader : vm->_loaders) {
                // Each loader gets a fresh copy, so one that rewrites the name but finds nothing
                // does not change what the next is asked. If a loader turns "ui.menu" into
                // "ui/menu.lua" and returns a chunk, that chunk is named "@ui/menu.lua" and its
                // errors start with "ui/menu.lua:".
                std::string candidate = name;
                chunk = loader(candidate);
                if (chunk) {
                    name = std::move(candidate);
                    break;
                }
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            lua_pushlstring(L, failure.data(), failure.size());
            return -1;
        }
        if (!chunk) {
            // A returned string is no failure to require: it collects these notes and shows them
            // if no searcher has the module.
            lua_pushfstring(L, "\n\tno host module '%s'", requested);
            return 1;
        }
        const std::string chunkName = "@" + name;
        return luaL_loadbuffer(L, chunk->data(), chunk->size(), chunkName.c_str()) ? -1 : 1;
    }

    // package.loaders entry; upvalue: the VM.
    static int Searcher(lua_State* L) {
        auto* vm = static_cast<VM*>(lua_touserdata(L, lua_upvalueindex(1)));
        const char* requested = luaL_checkstring(L, 1);
        return Find(L, vm, requested) < 0 ? -1 : 1;
    }
};

ScriptError::ScriptError(std::string message, std::string trace)
    : std::runtime_error(Compose(message, trace)), _message(std::move(message)), _trace(std::move(trace)) {}

LuaRef::LuaRef(lua_State* L, std::shared_ptr<VMLink> link) : _link(std::move(link)) {
    // luaL_ref pops the value; for nil it takes no slot and gives a negative reference, which is
    // why the destructor checks the sign.
    _ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::~LuaRef() {
    if (_link && _link->L && _ref >= 0) luaL_unref(_link->L, LUA_REGISTRYINDEX, _ref);
}

bool LuaRef::Push() const {
    if (!_link || !_link->L) return false;
    lua_rawgeti(_link->L, LUA_REGISTRYINDEX, _ref);
    return true;
}

int PushErrorHandler(lua_State* L) {
    lua_pushlightuserdata(L, &kHandlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    return lua_gettop(L);
}

ScriptError PopError(lua_State* L) {
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_pop(L, 1);
    // For "a.lua:3: boom" followed by a trace the mark is found at 13: the message is the first 13
    // characters and the trace starts at 14, past the newline. Without the mark, as for a syntax
    // error, the trace is empty.
    const std::size_t at = text.find(kTraceMark);
    if (at == std::string::npos) return ScriptError(text, "");
    return ScriptError(text.substr(0, at), text.substr(at + 1));
}

VM::VM() : _link(std::make_shared<VMLink>()) {
    _L = luaL_newstate();
    if (!_L) throw std::runtime_error("cannot create a Lua state (out of memory)");
    _link->L = _L;
    luaL_openlibs(_L);
    lua_pushlightuserdata(_L, &kVMKey);
    lua_pushlightuserdata(_L, this);
    lua_rawset(_L, LUA_REGISTRYINDEX);
    lua_pushcfunction(_L, &Entry<ErrorHandler>);
    lua_pushlightuserdata(_L, &kHandlerKey);
    lua_pushvalue(_L, -2);
    lua_rawset(_L, LUA_REGISTRYINDEX);
    _link->handler = luaL_ref(_L, LUA_REGISTRYINDEX);
    lua_pushcfunction(_L, &Entry<Print>);
    lua_setglobal(_L, "print");

    // The host searcher goes right after package.preload.
    lua_getglobal(_L, "package");
    lua_getfield(_L, -1, "loaders");
    const int loaders = lua_gettop(_L);
    const int n = static_cast<int>(lua_objlen(_L, loaders));
    // Goes from the top down so that no entry is overwritten before it has moved: with four
    // loaders 4 goes to 5, 3 to 4 and 2 to 3, which frees slot 2.
    for (int i = n; i >= 2; --i) {
        lua_rawgeti(_L, loaders, i);
        lua_rawseti(_L, loaders, i + 1);
    }
    lua_pushlightuserdata(_L, this);
    lua_pushcclosure(_L, &Entry<&LoaderAccess::Searcher>, 1);
    lua_rawseti(_L, loaders, 2);
    lua_pop(_L, 2);

    try {
        InstallTypes(_L);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the state is closed here, with the
        // link cleared first as in ~VM.
        _link->L = nullptr;
        lua_close(_L);
        throw;
    }
}

VM::~VM() {
    ENGINE_ASSERT_MAIN_THREAD();
    _link->L = nullptr;
    lua_close(_L);
}

// Works from a coroutine too, since threads share one registry; null if no VM has stored itself
// there.
VM* VM::From(lua_State* L) {
    lua_pushlightuserdata(L, &kVMKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* vm = static_cast<VM*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return vm;
}

void VM::Load(std::string_view chunk, std::string_view chunkName) {
    const std::string name = "@" + std::string(chunkName);
    if (luaL_loadbuffer(_L, chunk.data(), chunk.size(), name.c_str())) throw PopError(_L);
}

void VM::Run(std::string_view chunk, std::string_view chunkName, int results) {
    Load(chunk, chunkName);
    Call(0, results);
}

void VM::Call(int args, int results) {
    ENGINE_ASSERT_MAIN_THREAD();
    const VMBoundary intoScript(true); // the collector's step is the scripts' cost too
    CollectorFrameStep(_L);
    // With two arguments and a top of 3 the function is at 1; the insert puts the handler there
    // and moves the function to 2 and the arguments to 3 and 4. After a failure the stack is cut
    // to fn - 1, here 0.
    const int fn = lua_gettop(_L) - args;
    PushErrorHandler(_L);
    lua_insert(_L, fn);
    if (lua_pcall(_L, args, results, fn)) {
        ScriptError e = PopError(_L);
        lua_settop(_L, fn - 1);
        throw e;
    }
    lua_remove(_L, fn);
}

void VM::AddLoader(Loader loader) {
    _loaders.push_back(std::move(loader));
}

void VM::AddBuiltin(const char* name, int (*open)(lua_State*)) {
    lua_getglobal(_L, "package");
    lua_getfield(_L, -1, "preload");
    lua_pushcfunction(_L, open);
    lua_setfield(_L, -2, name);
    lua_pop(_L, 2);
}

void VM::Tick() {
    CollectorTick(_L);
}

std::shared_ptr<Reflect::ScriptTable> VM::GlobalTable(const char* name) {
    lua_getglobal(_L, name);
    std::shared_ptr<Reflect::ScriptTable> t;
    // MakeTable references a copy, so the slot pushed above is still there for the pop.
    if (lua_istable(_L, -1)) t = MakeTable(_L, -1);
    lua_pop(_L, 1);
    return t;
}

} // namespace Engine::Lua
