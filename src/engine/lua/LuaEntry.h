#pragma once

#include "engine/core/StepProfile.h"

#include <lua.hpp>

#include <cassert>
#include <exception>

namespace Engine::Lua {

// Every C function the host gives a VM is registered as Entry<Body> (the numeric shortcuts keep to the
// same rules by themselves, see LuaNumeric.cpp). The body reports a failure by
// returning -1 with the message on the stack top, or by throwing a host exception; either way the Lua
// error is raised here, after the body's C++ objects are gone, so no Lua error unwinds a C++ frame that
// owns anything. LuaJIT's own unwinding (a Lua error raised by the API inside the body) is not a
// std::exception and passes through untouched. Debug builds check that the body left its results right
// above its arguments, with nothing of its own beneath them. Guard is the same for a body that needs more
// than the state.
template <class Body> int Guard(lua_State* L, const Body& body) {
#ifndef NDEBUG
    const int top = lua_gettop(L);
#endif
    int r;
    try {
        const VMBoundary intoHost(false);
        r = body(L);
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        r = -1;
    }
    if (r < 0) return lua_error(L);
#ifndef NDEBUG
    assert(r <= lua_gettop(L) && lua_gettop(L) - r <= top && "binding entry left its stack unbalanced");
#endif
    return r;
}
template <int (*Body)(lua_State*)> int Entry(lua_State* L) {
    return Guard(L, [](lua_State* l) { return Body(l); });
}

} // namespace Engine::Lua
