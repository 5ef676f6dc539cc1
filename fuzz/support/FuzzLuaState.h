#pragma once
// A Lua state for fuzz targets whose heap is counted block by block, so a leak shows without the leak
// checker having to read Lua's values.
#include <lua.hpp>

#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define TANK_FUZZ_LSAN 1
#endif
#endif

namespace FuzzSupport {

// What one Lua state holds on the C heap.
struct LuaHeap {
    long long bytes = 0;
    long long blocks = 0;
};

// The Lua heap on the C allocator, counted. LuaJIT stores its pointers tagged, so the leak checker finds
// no reference to a Lua block and would report every live one, and every C++ object a userdata holds.
// Each block is marked as a root instead: what Lua points to stays reachable for the checker, and a
// leaked Lua block is the counter's to find.
inline void* Allocate(void* heap, void* block, std::size_t oldSize, std::size_t size) {
    auto& count = *static_cast<LuaHeap*>(heap);
    if (size == 0) {
        if (block) {
            count.bytes -= static_cast<long long>(oldSize);
            --count.blocks;
        }
        std::free(block);
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    if (!moved) return nullptr;
    if (block) {
        count.bytes += static_cast<long long>(size) - static_cast<long long>(oldSize);
    } else {
        count.bytes += static_cast<long long>(size);
        ++count.blocks;
    }
#ifdef TANK_FUZZ_LSAN
    __lsan_ignore_object(moved);
#endif
    return moved;
}

// A state with the standard libraries and the interpreter only: traces would be heap that comes and goes
// with the JIT's mood, not with the input.
inline lua_State* CountedState(LuaHeap& heap) {
    lua_State* state = lua_newstate(Allocate, &heap);
    if (!state) std::abort();
    luaL_openlibs(state);
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    return state;
}

// The process's one state, with the module `opener` returns left on its stack; `heap` counts it. Closed
// at exit, before the leak checker's last look.
inline lua_State* ModuleState(lua_CFunction opener, LuaHeap& heap) {
    static lua_State* state = nullptr;
    state = CountedState(heap);
    lua_pushcfunction(state, opener);
    lua_call(state, 0, 1);
    std::atexit([] { lua_close(state); });
    return state;
}

} // namespace FuzzSupport
