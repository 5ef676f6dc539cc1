// Input: a format, a newline, then the data handed to struct.unpack. Errors are fine; crashes are not.
#include "../support/LeakCount.h"
#include "engine/lua/modules/NativeModules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Splits the input at the first newline and passes both parts to the unpack function kept in the
// registry, under the leak counter. The call is protected and its status ignored, so a Lua error
// just ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzSupport::LuaHeap heap;
    static lua_State* L = [] {
        lua_State* state = FuzzSupport::ModuleState(luaopen_struct, heap);
        lua_getfield(state, -1, "unpack");
        lua_setfield(state, LUA_REGISTRYINDEX, "fuzz.unpack");
        lua_pop(state, 1);
        return state;
    }();
    static FuzzSupport::LeakCount leaks(L, heap);
    leaks.Check([&] {
        const auto* text = reinterpret_cast<const char*>(data);
        const void* split = std::memchr(text, '\n', size);
        const std::size_t formatSize = split ? static_cast<const char*>(split) - text : size;
        const std::size_t rest = split ? size - formatSize - 1 : 0;
        lua_getfield(L, LUA_REGISTRYINDEX, "fuzz.unpack");
        lua_pushlstring(L, text, formatSize);
        // For i4, a newline and abcd, size is 7 and rest is 4, so the data starts at offset 3.
        lua_pushlstring(L, text + size - rest, rest);
        lua_pcall(L, 2, 0, 0);
        // A failed call leaves its error message on the stack, which would otherwise stay alive
        // and be counted.
        lua_settop(L, 0);
    });
    return 0;
}
