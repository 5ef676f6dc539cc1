// Input: a format, a newline, then the data handed to struct.unpack. Errors are fine; crashes are not.
#include "engine/lua/modules/NativeModules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The Lua heap on the C allocator, so the leak checker sees what Lua objects point to (LuaJIT's own
// allocator maps memory it does not scan, and the codec's C++ objects held there would read as leaked).
void* Allocate(void*, void* block, std::size_t, std::size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static lua_State* L = [] {
        lua_State* state = lua_newstate(Allocate, nullptr);
        luaL_openlibs(state);
        lua_pushcfunction(state, luaopen_struct);
        lua_call(state, 0, 1);
        lua_getfield(state, -1, "unpack");
        lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.unpack");
        lua_pop(state, 1);
        return state;
    }();
    // Closed at exit, before the leak checker's last look, so what the state holds is not reported.
    static const bool closes = [] { return std::atexit([] { lua_close(L); }) == 0; }();
    (void)closes;
    const auto* text = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(text, '\n', size);
    const std::size_t formatSize = split ? static_cast<const char*>(split) - text : size;
    const std::size_t rest = split ? size - formatSize - 1 : 0;
    lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.unpack");
    lua_pushlstring(L, text, formatSize);
    lua_pushlstring(L, text + size - rest, rest);
    lua_pcall(L, 2, 0, 0);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
