#pragma once

// The numeric form of an overload: numbers and booleans straight through, without the general reading.

#include "engine/lua/LuaBindInternal.h"

#include <exception>
#include <string>

namespace Engine::Lua::detail {

// Calls the best overload with the arguments at [first, top]; pushes results and returns their count,
// or -1 with an error message on the stack.
constexpr int kNotNumeric = -2;

// A numeric form's result as the script gets it; returns the count.
[[gnu::always_inline]] inline int PushNumericResult(lua_State* L, Kind kind, double r) {
    switch (kind) {
    case Kind::Void:
        return 0;
    case Kind::Bool:
        lua_pushboolean(L, r != 0);
        return 1;
    default:
        lua_pushnumber(L, r);
        return 1;
    }
}

// Calls the numeric form with the arguments read; pushes its result (returns the count) or the host's
// error message (returns -1).
template <class D>
[[gnu::always_inline]] inline int CallNumeric(lua_State* L, const Reflect::Overload& o, void* self,
                                              const double* a, const D& display) {
    // The message is kept aside, so the hot path has no string of its own to make and destroy.
    thread_local std::string failure;
    double r = 0;
    bool failed = false;
    try {
        r = o.numeric(self, a);
    } catch (const std::exception& e) {
        failure = HostError(display(), e.what());
        failed = true;
    }
    if (failed) {
        lua_pushlstring(L, failure.data(), failure.size());
        return -1;
    }
    return PushNumericResult(L, o.result.kind, r);
}

// Numbers and booleans straight through the overload's numeric form; kNotNumeric when an argument is
// anything else, so the general path reports it.
template <class D>
int InvokeNumeric(lua_State* L, const Reflect::Overload& o, void* self, int first, const D& display) {
    double a[kMaxArgs];
    for (std::size_t k = 0; k < o.params.size(); ++k) {
        const Kind kind = o.params[k].type.kind;
        const int i = first + static_cast<int>(k);
        const int lt = lua_type(L, i);
        if (kind == Kind::Bool) {
            if (lt != LUA_TBOOLEAN && lt != LUA_TNIL) return kNotNumeric;
            a[k] = lua_toboolean(L, i) ? 1 : 0;
            continue;
        }
        if (lt != LUA_TNUMBER) return kNotNumeric;
        const double d = lua_tonumber(L, i);
        if (kind == Kind::Int || kind == Kind::UInt || kind == Kind::Enum) {
            const IntRange range = RangeOf(o.params[k].type);
            if (!IsIntegral(d) || d < static_cast<double>(range.lo) || d > static_cast<double>(range.hi))
                return kNotNumeric;
            if (kind == Kind::Enum && o.params[k].type.type->declared &&
                !o.params[k].type.type->FindEnumName(static_cast<std::int64_t>(d)))
                return kNotNumeric;
        }
        a[k] = d;
    }
    return CallNumeric(L, o, self, a, display);
}

} // namespace Engine::Lua::detail
