#pragma once

#include "engine/core/Object.h"
#include "engine/lua/LuaVM.h"
#include "engine/reflect/TypeInfo.h"

#include <cstdint>
#include <memory>

struct lua_State;

namespace Engine::Lua {

// Binds every declared type into the state: global class tables, metatables, value types as FFI structs.
void InstallTypes(lua_State* L);

// Host values to the script and back, by the kinds of engine/reflect.
void PushObject(lua_State* L, Engine::Object* object); // nil for null or destroyed
void PushResult(lua_State* L, const Reflect::TypeRef& type, void* slot);
// Reads stack slot `index` as a value of `type` into `slot` (result layout); false with an error message
// pushed when it does not fit.
bool ReadResult(lua_State* L, int index, const Reflect::TypeRef& type, void* slot);

// Exact 64-bit integers: a number when exactly representable, else a boxed int64.
void PushInt64(lua_State* L, std::int64_t value);
bool ToInt64(lua_State* L, int index, std::int64_t& out);

// Gives the collector its slice of the frame, once per frame: called by every call from the host into the
// scripts before the script runs (LuaCollector.cpp).
void CollectorFrameStep(lua_State* L);
void CollectorSlice(lua_State* L);
// The housekeeping tick's bounded step of collector work.
void CollectorTick(lua_State* L);

// The script value at `index` held by the host.
std::shared_ptr<Reflect::ScriptFunction> MakeFunction(lua_State* L, int index);
std::shared_ptr<Reflect::ScriptTable> MakeTable(lua_State* L, int index);

} // namespace Engine::Lua
