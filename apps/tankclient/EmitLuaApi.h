#pragma once

#include <string>

// tankclient --emit-lua-api DIR: Lua language-server annotations (api.lua) for every declared type, and a
// luacheck configuration (.luacheckrc) naming the globals the host provides.
void EmitLuaApi(const std::string& dir);
