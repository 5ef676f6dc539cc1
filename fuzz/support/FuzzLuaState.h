#pragma once
// A Lua state for fuzz targets that the leak checker can see through.
#include <lua.hpp>

#include <cstddef>
#include <cstdlib>

namespace FuzzSupport {

// The Lua heap on the C allocator, so the leak checker sees what Lua objects point to (LuaJIT's own
// allocator maps memory it does not scan, and C++ objects held there would read as leaked).
inline void* Allocate(void*, void* block, std::size_t, std::size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// The process's one state, with the standard libraries and the module `opener` returns left on its
// stack. Closed at exit, before the leak checker's last look, so what it holds is not reported.
inline lua_State* ModuleState(lua_CFunction opener) {
    static lua_State* state = nullptr;
    state = lua_newstate(Allocate, nullptr);
    luaL_openlibs(state);
    lua_pushcfunction(state, opener);
    lua_call(state, 0, 1);
    std::atexit([] { lua_close(state); });
    return state;
}

} // namespace FuzzSupport
