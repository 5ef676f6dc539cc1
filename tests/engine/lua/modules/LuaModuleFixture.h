/*
 * Runs Lua chunks in a bare state and turns whatever they return, or the error they raise, into
 * one string a test can compare. The constructor puts the native modules into `package.preload`,
 * so `require` finds them, and then defines `show`. `Run` calls the chunk, passes its results
 * through `show` and restores the stack to its former height.
 */
#pragma once

#include "engine/lua/modules/NativeModules.h"

#include <gtest/gtest.h>

#include <string>

namespace Engine::LuaModules::Test {

// A plain Lua state with the standard libraries and both native modules reachable through `require`,
// plus `show(...)`, which prints values in one canonical text form for comparisons.
class LuaModuleFixture : public ::testing::Test {
protected:
    LuaModuleFixture() {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        lua_pushcfunction(L, luaopen_struct);
        lua_setfield(L, -2, "struct");
        lua_pushcfunction(L, luaopen_protobuf_c);
        lua_setfield(L, -2, "protobuf.c");
        lua_pop(L, 2);
        // `show` does not exist yet, which is fine because this chunk returns nothing and so `Run`
        // does not call it.
        const std::string error = Run(kShow);
        EXPECT_EQ(error, "");
    }
    // Closes whatever state `L` holds by then, so a test that swaps the state must leave an open
    // one behind.
    ~LuaModuleFixture() override { lua_close(L); }

    // Runs a chunk; returns its results shown and joined by ", ", or "error: " and the message.
    std::string Run(const std::string& chunk) {
        const int base = lua_gettop(L);
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            std::string message = std::string("error: ") + (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_settop(L, base);
            return message;
        }
        const int results = lua_gettop(L) - base;
        std::string shown;
        if (results > 0) {
            lua_getglobal(L, "show");
            lua_insert(L, base + 1);
            if (lua_pcall(L, results, 1, 0) != 0) shown = "error in show: ";
            shown += lua_tostring(L, -1);
        }
        lua_settop(L, base);
        return shown;
    }

    lua_State* L = nullptr;

private:
    // Table entries are sorted by their text, as `pairs` has no fixed order. Bytes outside
    // printable ASCII appear as \xHH, and boxed 64-bit numbers keep the LL or ULL suffix from
    // `tostring`.
    static constexpr const char* kShow = R"(
local function one(v)
    local t = type(v)
    if t == "string" then
        return '"' .. v:gsub('[^ -~]', function(c) return ("\\x%02X"):format(c:byte()) end)
                       :gsub('"', '\\x22') .. '"'
    elseif t == "number" then
        if v == math.floor(v) and math.abs(v) < 2^63 then return ("%.0f"):format(v) end
        return ("%.17g"):format(v)
    elseif t == "table" then
        local items = {}
        for k, x in pairs(v) do items[#items + 1] = one(k) .. "=" .. one(x) end
        table.sort(items)
        return "{" .. table.concat(items, ",") .. "}"
    end
    return tostring(v)
end
function show(...)
    local out = {}
    for i = 1, select("#", ...) do out[i] = one((select(i, ...))) end
    return table.concat(out, ", ")
end
)";
};

} // namespace Engine::LuaModules::Test
