#pragma once

#include <lua.hpp>

// Openers of the native modules, in the form `require` and `package.preload` expect: each leaves the
// module table on the stack and returns 1.
extern "C" int luaopen_struct(lua_State* L);
extern "C" int luaopen_protobuf_c(lua_State* L);
