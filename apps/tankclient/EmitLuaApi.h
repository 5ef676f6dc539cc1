#pragma once

#include <string>

// tankclient --emit-lua-api DIR: Lua language-server annotations (api.lua) for every declared type, and a
// luacheck configuration (.luacheckrc) naming the globals the host provides, and members.txt: each global
// on a line of its own, then one "Type Member" line per name the global reaches (its bases' included).
void EmitLuaApi(const std::string& dir);
