/*
 * Carries whole numbers between Lua and C++ without losing 64-bit precision. Values that a double
 * holds exactly travel as plain numbers, larger ones as ffi integers. OpenInt64Support stores a
 * helper table in the registry, and both directions use it: ToWholeNumber to recognise boxed
 * integers, PushBoxed to create them. Failures are thrown as ModuleError, so callers need a C++
 * frame that catches it, as Entry does.
 */
#include "engine/lua/modules/ModuleSupport.h"

#include <cmath>
#include <cstring>

namespace Engine::LuaModules {

namespace {

// Registry key of the helper table { kind = function(v), int64 = ctype, uint64 = ctype }.
char g_helpersKey;

// Beyond this, neighbouring integers share a double: 2^53 + 1 would round to 2^53.
constexpr double kTwoTo53 = 9007199254740992.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

const char* const kHelpers = R"(
local ok, ffi = pcall(require, "ffi")
if not ok then return nil end
local i64, u64 = ffi.typeof("int64_t"), ffi.typeof("uint64_t")
local istype = ffi.istype
return {
    kind = function(v)
        if istype(i64, v) then return 1 elseif istype(u64, v) then return 2 end
        return 0
    end,
    int64 = i64,
    uint64 = u64,
}
)";

// Pushes the helper table, or nil when the ffi library is out of reach.
void PushHelpers(lua_State* L) {
    lua_pushlightuserdata(L, &g_helpersKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void PushBoxed(lua_State* L, const char* ctype, std::uint64_t bits) {
    PushHelpers(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        throw ModuleError("a 64-bit value beyond 2^53 needs the ffi library");
    }
    lua_pushstring(L, ctype);
    lua_rawget(L, -2);
    lua_call(L, 0, 1); // a zeroed cdata integer, filled in place
    // Copies the raw bits into the new integer's payload, so signed and unsigned values share this
    // path.
    std::memcpy(const_cast<void*>(lua_topointer(L, -1)), &bits, sizeof bits);
    lua_remove(L, -2);
}

} // namespace

bool WholeNumber::FitsSigned(int bits) const {
    // For 8 bits the limit is 128: -128 fits, 127 fits, 128 does not. Expects bits from 1 to 64.
    const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
    return negative ? magnitude <= limit : magnitude < limit;
}

bool WholeNumber::FitsUnsigned(int bits) const {
    if (negative && magnitude != 0) return false;
    // 64 is handled apart because shifting a 64-bit value by 64 is undefined.
    return bits == 64 || magnitude < (std::uint64_t{1} << bits);
}

const char* TypeName(lua_State* L, int index) {
    return lua_typename(L, lua_type(L, index));
}

WholeNumber ToWholeNumber(lua_State* L, int index, const std::string& what) {
    WholeNumber result;
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER) {
        const double value = lua_tonumber(L, index);
        if (!std::isfinite(value) || std::floor(value) != value)
            throw ModuleError(what + ": number has no integer representation");
        const double magnitude = std::fabs(value);
        // Must precede the cast below, which is undefined for a double that does not fit in 64
        // bits.
        if (magnitude >= kTwoTo64) throw ModuleError(what + ": value out of range");
        result.negative = value < 0;
        result.magnitude = static_cast<std::uint64_t>(magnitude);
        return result;
    }
    if (type == 10 /* cdata */) {
        // Makes a relative index absolute, since the pushes below would shift it: with a top of 3,
        // -1 becomes 3. Pseudo-indices stay as they are.
        index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
        PushHelpers(L);
        int kind = 0;
        if (lua_istable(L, -1)) {
            lua_pushstring(L, "kind");
            lua_rawget(L, -2);
            lua_pushvalue(L, index);
            lua_call(L, 1, 1);
            kind = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // Kind 0 means some other cdata, or no helpers; it falls through to the type error.
        if (kind != 0) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, lua_topointer(L, index), sizeof bits);
            if (kind == 1 && static_cast<std::int64_t>(bits) < 0) {
                result.negative = true;
                // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude
                // 2^63 has no signed form.
                result.magnitude = ~bits + 1;
            } else {
                result.magnitude = bits;
            }
            return result;
        }
    }
    throw ModuleError(what + ": integer expected, got " + TypeName(L, index));
}

void PushInt64(lua_State* L, std::int64_t value) {
    constexpr auto limit = static_cast<std::int64_t>(kTwoTo53);
    if (value >= -limit && value <= limit) {
        lua_pushnumber(L, static_cast<double>(value));
        return;
    }
    PushBoxed(L, "int64", static_cast<std::uint64_t>(value));
}

void PushUInt64(lua_State* L, std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(kTwoTo53)) {
        lua_pushnumber(L, static_cast<double>(value));
        return;
    }
    PushBoxed(L, "uint64", value);
}

void OpenInt64Support(lua_State* L) {
    PushHelpers(L);
    const bool loaded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (loaded) return;
    // The key goes below the value, so the rawset at the end works for the table and for false
    // alike. Storing false rather than nil marks the attempt as made, and later calls return
    // early.
    lua_pushlightuserdata(L, &g_helpersKey);
    if (luaL_loadstring(L, kHelpers) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushboolean(L, 0); // tried; ffi unavailable
    } else if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 0);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace Engine::LuaModules
