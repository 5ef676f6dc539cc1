// Host values onto the script stack.
#include "engine/lua/LuaBindInternal.h"

#include "engine/reflect/Any.h"
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Engine::Lua {
namespace detail {

// Puts host values on the Lua stack, each kind in the form scripts expect. PushSlot chooses by the
// declared kind and PushAny by the tag a value carries at run time, and both hand composite values
// to the same helpers. Those helpers wrap what Lua cannot hold itself in a Box, a userdata that
// takes its metatable from a registry table keyed by type. Engine objects also pass through a
// registry cache keyed by control block, so pushing a live object twice gives the script the same
// box and equality by identity holds.
void PushMetatable(lua_State* L, const TypeInfo* type) {
    lua_pushlightuserdata(L, &kMetatablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
    // A type without an entry leaves nil here, which lua_setmetatable takes as no metatable.
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// The new box is left on top of the stack, and the returned pointer is good only while Lua can
// still reach that userdata. With extra = 24 the block is sizeof(Box) + 40 bytes; with 0 it is the
// Box alone.
Box* NewBox(lua_State* L, const TypeInfo* type, std::size_t extra) {
    void* mem = lua_newuserdata(L, sizeof(Box) + (extra ? extra + 16 : 0));
    auto* box = new (mem) Box();
    box->type = type;
    box->category = type ? type->category : Category::Object;
    // The metatable goes on after the Box is constructed, so its handlers never meet raw memory.
    PushMetatable(L, type);
    lua_setmetatable(L, -2);
    return box;
}

void PushValue(lua_State* L, const TypeInfo* type, void* value) {
    BindState* s = GetState(L);
    // Types registered with the FFI take this route and get no Box.
    if (auto it = s->ffi.find(type); it != s->ffi.end()) {
        PushFfi(L, it->second, value);
        return;
    }
    Box* box = NewBox(L, type, type->size);
    // NewBox copied the type's own category; this box holds the value inline, whatever that
    // category says.
    box->category = Category::Value;
    type->copy(box->ValuePtr(), value);
}

void PushRecord(lua_State* L, const TypeInfo* type, const std::shared_ptr<void>& record) {
    if (!record) {
        lua_pushnil(L);
        return;
    }
    // An adapter made from a script table gives the script its table back.
    if (type->tableOf)
        if (const Reflect::ScriptTable* table = type->tableOf(record.get());
            table && PushScriptTableImpl(L, *table))
            return;
    // An engine object the host shares (a mesh or material made at run time): its one handle, which the
    // script's hold on it keeps alive.
    if (type->category == Category::Object && type->toObject) {
        PushObject(L, type->toObject(record.get()));
        // The box may come from the cache, made earlier by a plain PushObject without a shared
        // hold. The first hold is kept and later pushes leave it alone. ToBox finds nothing when
        // PushObject pushed nil for a dead object.
        if (Box* box = ToBox(L, -1); box && !box->record) box->record = record;
        return;
    }
    Box* box = NewBox(L, type, 0);
    box->record = record;
}

// A boxed 64-bit integer: a fresh int64_t or uint64_t cdata with the bits written in.
void PushBoxed(lua_State* L, bool isUnsigned, const void* bits) {
    BindState* s = GetState(L);
    // The constructor is kept as a registry reference and called without arguments; the eight
    // bytes at bits then overwrite the new cdata's payload in place.
    lua_rawgeti(L, LUA_REGISTRYINDEX, isUnsigned ? s->uint64Ctor : s->int64Ctor);
    lua_call(L, 0, 1);
    std::memcpy(const_cast<void*>(lua_topointer(L, -1)), bits, 8);
}

void PushUInt64(lua_State* L, std::uint64_t value) {
    // A double holds every integer up to 2^53 exactly. 9007199254740992 is pushed as a number,
    // while 9007199254740993 would be rounded and so is boxed.
    if (value <= (1ull << 53))
        lua_pushnumber(L, static_cast<double>(value));
    else
        PushBoxed(L, true, &value);
}

void PushAny(lua_State* L, const Reflect::Any& v) {
    using Tag = Reflect::Any::Tag;
    switch (v.tag()) {
    case Tag::None:
        lua_pushnil(L);
        return;
    case Tag::Bool:
        lua_pushboolean(L, v.AsBool());
        return;
    case Tag::Number:
        lua_pushnumber(L, v.AsNumber());
        return;
    case Tag::Integer:
        PushInt64(L, v.AsInteger());
        return;
    case Tag::String: {
        const std::string_view text = v.AsString();
        lua_pushlstring(L, text.data(), text.size());
        return;
    }
    case Tag::Object:
        PushObject(L, v.AsObject());
        return;
    case Tag::Record:
        PushRecord(L, v.AsHeld()->type, v.AsHeld()->pointer);
        return;
    case Tag::Value:
        PushValue(L, v.AsHeld()->type, v.AsHeld()->pointer.get());
        return;
    case Tag::Table:
        // A missing table, or one that cannot be pushed here, becomes nil, so the caller still
        // finds one value on the stack.
        if (!*v.AsTable() || !PushScriptTableImpl(L, **v.AsTable())) lua_pushnil(L);
        return;
    case Tag::Function:
        if (!*v.AsFunction() || !PushScriptFunctionImpl(L, **v.AsFunction())) lua_pushnil(L);
        return;
    }
    lua_pushnil(L);
}

// Pushes a value in argument layout (args to a script) or result layout.
void PushSlot(lua_State* L, const TypeRef& t, void* p, bool argLayout) {
    // Each kind pushes one value except Void, which pushes none. Callers that count results must
    // allow for that.
    switch (t.kind) {
    case Kind::Void:
        return;
    case Kind::Bool:
        lua_pushboolean(L, *static_cast<bool*>(p));
        return;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum:
        // The narrow kinds also occupy a full int64_t in the slot, just as Float occupies a double
        // below, so reading them at their declared width would be wrong.
        lua_pushnumber(L, static_cast<double>(*static_cast<std::int64_t*>(p)));
        return;
    case Kind::Int64:
        PushInt64(L, *static_cast<std::int64_t*>(p));
        return;
    case Kind::UInt64:
        PushUInt64(L, *static_cast<std::uint64_t*>(p));
        return;
    case Kind::Float:
    case Kind::Double:
        lua_pushnumber(L, *static_cast<double*>(p));
        return;
    case Kind::String:
    case Kind::Bytes:
        if (argLayout) {
            auto* v = static_cast<std::string_view*>(p);
            // In argument layout a null data pointer means no string. An empty string with a
            // non-null pointer is still pushed as "".
            if (t.optional && !v->data())
                lua_pushnil(L);
            else
                lua_pushlstring(L, v->data(), v->size());
        } else if (t.optional) {
            auto* v = static_cast<std::optional<std::string>*>(p);
            if (*v)
                lua_pushlstring(L, (*v)->data(), (*v)->size());
            else
                lua_pushnil(L);
        } else {
            auto* v = static_cast<std::string*>(p);
            lua_pushlstring(L, v->data(), v->size());
        }
        return;
    case Kind::Value:
        PushValue(L, t.type, p);
        return;
    case Kind::Object:
        // In argument layout p is the object itself; in result layout p is the address of a slot
        // holding the pointer. Mixing them up would treat an object's bytes as an address.
        PushObject(L, argLayout ? static_cast<Engine::Object*>(p) : *static_cast<Engine::Object**>(p));
        return;
    case Kind::Record:
        PushRecord(L, t.type, *static_cast<std::shared_ptr<void>*>(p));
        return;
    case Kind::List:
    case Kind::Map:
        // A result slot is ours to empty; an argument is the host's own list, lent for the call.
        if (argLayout)
            PushLentList(L, t, p);
        else
            PushOwnView(L, t, p, true);
        return;
    case Kind::Any:
        PushAny(L, *static_cast<Reflect::Any*>(p));
        return;
    case Kind::Buffer:
        throw std::logic_error("a caller's buffer is not handed to scripts");
    case Kind::Table: {
        auto& table = *static_cast<std::shared_ptr<Reflect::ScriptTable>*>(p);
        if (!table || !PushScriptTableImpl(L, *table)) lua_pushnil(L);
        return;
    }
    case Kind::Function: {
        auto& fn = *static_cast<std::shared_ptr<Reflect::ScriptFunction>*>(p);
        if (!fn || !PushScriptFunctionImpl(L, *fn)) lua_pushnil(L);
        return;
    }
    case Kind::Type: {
        const TypeInfo* type =
            argLayout ? static_cast<const TypeInfo*>(p) : *static_cast<const TypeInfo**>(p);
        lua_pushlightuserdata(L, &kClassesKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
        lua_rawget(L, -2);
        lua_remove(L, -2);
        return;
    }
    }
}

} // namespace detail

using namespace detail;

void PushObject(lua_State* L, Engine::Object* object) {
    // An object whose control block no longer points at it counts as gone and is pushed as nil.
    if (!object || !object->controlBlock() || !object->controlBlock()->object) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, &kObjectCacheKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, object->controlBlock());
    lua_rawget(L, -2);
    // The cache key is only an address, so a hit counts only if the box still refers to this very
    // object. Otherwise the entry is replaced below.
    if (Box* box = ToBox(L, -1); box && box->object.get() == object) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    const TypeInfo* type = Reflect::Registry::TypeOfObject(*object);
    Box* box = NewBox(L, type, 0);
    box->category = Category::Object;
    box->object = Engine::Ref<Engine::Object>(object);
    lua_pushlightuserdata(L, object->controlBlock());
    lua_pushvalue(L, -2);
    // The stack is now cache, box, key, box, so -4 is the cache. The store takes the top two and
    // the remove drops the cache, leaving the box.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void PushResult(lua_State* L, const TypeRef& type, void* slot) {
    PushSlot(L, type, slot, false);
}
void PushArgument(lua_State* L, const TypeRef& type, void* arg) {
    PushSlot(L, type, arg, true);
}

void PushInt64(lua_State* L, std::int64_t value) {
    constexpr std::int64_t limit = std::int64_t(1) << 53;
    // Both ends of -2^53..2^53 are included; beyond them a double would lose low bits, so the
    // value is boxed.
    if (value >= -limit && value <= limit)
        lua_pushnumber(L, static_cast<double>(value));
    else
        PushBoxed(L, false, &value);
}

} // namespace Engine::Lua
