// The map view: entries by key, Count, pairs and the map methods.
#include "engine/lua/LuaBindInternal.h"

#include <cstring>
#include <stdexcept>

namespace Engine::Lua {
namespace detail {

// ---- host maps seen by scripts ----

// One operation on the map view at 1, with its key and value arguments (released when it ends).
struct MapCall {
    MapCall() = default;
    MapCall(const MapCall&) = delete;
    MapCall& operator=(const MapCall&) = delete;
    // Runs on every exit from a handler, including the early error returns. The flags record that
    // a read was attempted, not that it succeeded, so an argument read part way is released too. A
    // set flag implies a non-null box, because Read has already used it.
    ~MapCall() {
        if (keyRead && key.release) key.release(key, box->map->key);
        if (valueRead && value.release) value.release(value, box->map->value);
    }

    // Must succeed before Key, Value or Get, which use box and map unchecked. On failure err holds
    // the message, and box still tells the two cases apart: null for a foreign value, set when the
    // view itself was recognised.
    bool Begin(lua_State* L, const char* method, bool writing) {
        box = ToMap(L, 1);
        if (!box) {
            err = std::string("map expected as self of ") + method + ", got " + ScriptTypeName(L, 1);
            return false;
        }
        map = ListOf(L, box, err);
        if (map && writing && box->readOnly) {
            err = ListWhat(*box) + " is read-only (" + method + ")";
            return false;
        }
        return map != nullptr;
    }
    bool Key(lua_State* L, int i) { return Read(L, i, box->map->key, key, keyRead, "key"); }
    bool Value(lua_State* L, int i) { return Read(L, i, box->map->value, value, valueRead, "value"); }
    // The value under the key into `slot`; false when there is none.
    bool Get(void* slot) const { return box->map->get(map, key.ptr, slot); }

    ListBox* box = nullptr;
    void* map = nullptr;
    Arg key;
    Arg value;
    bool keyRead = false;
    bool valueRead = false;
    std::string err;

private:
    bool Read(lua_State* L, int i, const TypeRef& t, Arg& a, bool& read, const char* what) {
        ReadError e;
        // Set before the read, since a failed ReadArg can leave a partly filled list or map that
        // the destructor has to release.
        read = true;
        if (ReadArg(L, GetState(L), i, t, a, e)) return true;
        err = std::string("bad ") + what + " for " + ListWhat(*box) + " (" + e.text + ")";
        return false;
    }
};

// Pushes the value under the call's key, or nil; returns whether there was one.
bool PushMapValue(lua_State* L, const MapCall& c) {
    const TypeRef& t = c.box->map->value;
    alignas(16) unsigned char slot[kSlotSize];
    // The slot has a fixed size, so this check has to come before get writes into it.
    if (Reflect::ResultSize(t) > kSlotSize) throw std::logic_error("map value too large to read");
    // Nothing was produced in the slot here, so it is not destroyed. One value is pushed on either
    // path, which lets callers pop or reorder without asking which one was taken.
    if (!c.Get(slot)) {
        lua_pushnil(L);
        return false;
    }
    PushSlot(L, t, slot, false);
    Reflect::DestroyResult(t, slot);
    return true;
}

// __index; upvalue 1: methods (name -> function). Member names win over string keys: use Get for those.
int MapIndex(lua_State* L) {
    ListBox* box = ToMap(L, 1);
    if (!box) return Fail(L, "map expected");
    // Tests the exact type because lua_tostring would turn a number key into a string in place. A
    // number such as 5 therefore goes straight to the entry lookup.
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
        // The method is handed out without checking that the map is still valid; its own Begin
        // does that when it is called.
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
        if (std::strcmp(lua_tostring(L, 2), "Count") == 0) {
            MapCall c;
            if (!c.Begin(L, "Count", false)) return Fail(L, c.err);
            lua_pushnumber(L, static_cast<double>(box->map->count(c.map)));
            return 1;
        }
    }
    MapCall c;
    if (!c.Begin(L, "reading an entry", false) || !c.Key(L, 2)) return Fail(L, c.err);
    PushMapValue(L, c);
    return 1;
}

int MapGet(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "Get", false) || !c.Key(L, 2)) return Fail(L, c.err);
    PushMapValue(L, c);
    return 1;
}

// TryGetValue(key): found, value (nil when not found).
int MapTryGetValue(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "TryGetValue", false) || !c.Key(L, 2)) return Fail(L, c.err);
    const bool found = PushMapValue(L, c);
    lua_pushboolean(L, found);
    // Moves the flag below the value: value, found becomes found, value. A missing key gives
    // false, nil.
    lua_insert(L, -2);
    return 2;
}

int MapContainsKey(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "ContainsKey", false) || !c.Key(L, 2)) return Fail(L, c.err);
    // Asks for the value and drops it, so the slot size limit applies here too. The flag, not the
    // pushed value, decides the answer.
    const bool found = PushMapValue(L, c);
    lua_pop(L, 1);
    lua_pushboolean(L, found);
    return 1;
}

int MapSet(lua_State* L) {
    MapCall c;
    // Serves both Set and plain assignment, which pass map, key and value at 1, 2 and 3. A nil
    // value is not taken as a removal; it is read like any other.
    if (!c.Begin(L, "writing an entry", true) || !c.Key(L, 2) || !c.Value(L, 3)) return Fail(L, c.err);
    c.box->map->set(c.map, c.key.ptr, c.value.ptr);
    return 0;
}

// Add(key, value): an error when the key is there already.
int MapAdd(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "Add", true) || !c.Key(L, 2) || !c.Value(L, 3)) return Fail(L, c.err);
    if (PushMapValue(L, c)) {
        // Converts a copy, as lua_tostring would change a number key at 2 itself. Key 5 is
        // reported as "key 5", while a boolean has no string form and falls back to its type name.
        lua_pushvalue(L, 2);
        const char* key = lua_tostring(L, -1);
        return Fail(L, std::string("key ") + (key ? key : ScriptTypeName(L, 2)) + " is already in " +
                           ListWhat(*c.box));
    }
    lua_pop(L, 1);
    c.box->map->set(c.map, c.key.ptr, c.value.ptr);
    return 0;
}

int MapRemove(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "Remove", true) || !c.Key(L, 2)) return Fail(L, c.err);
    lua_pushboolean(L, c.box->map->remove(c.map, c.key.ptr));
    return 1;
}

int MapClear(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "Clear", true)) return Fail(L, c.err);
    c.box->map->clear(c.map);
    return 0;
}

int MapLen(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "#", false)) return Fail(L, c.err);
    lua_pushnumber(L, static_cast<double>(c.box->map->count(c.map)));
    return 1;
}

int MapToString(lua_State* L) {
    MapCall c;
    const bool valid = c.Begin(L, "tostring", false);
    // A view whose map is gone still gets a text; an error is left for a self that is not a map.
    if (!c.box) return Fail(L, c.err);
    const std::string text =
        ListWhat(*c.box) +
        (valid ? " (Count " + std::to_string(c.box->map->count(c.map)) + ")" : " (no longer valid)");
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// pairs(map): key, value in the map's own order (ordered maps by key).
int MapNext(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "pairs", false)) return Fail(L, c.err);
    // No iterator state is kept: the previous key comes back as the argument. With keys 1 and 2,
    // nil yields 1, 1 yields 2, and 2 yields nothing.
    const bool first = lua_isnil(L, 2);
    if (!first && !c.Key(L, 2)) return Fail(L, c.err);
    const Reflect::MapOps& ops = *c.box->map;
    alignas(16) unsigned char keySlot[kSlotSize];
    alignas(16) unsigned char valueSlot[kSlotSize];
    if (Reflect::ResultSize(ops.key) > kSlotSize || Reflect::ResultSize(ops.value) > kSlotSize)
        throw std::logic_error("map entry too large to read");
    // Returning no values makes the loop's key nil, which ends it.
    if (!ops.next(c.map, first ? nullptr : c.key.ptr, keySlot, valueSlot)) return 0;
    PushSlot(L, ops.key, keySlot, false);
    PushSlot(L, ops.value, valueSlot, false);
    Reflect::DestroyResult(ops.key, keySlot);
    Reflect::DestroyResult(ops.value, valueSlot);
    return 2;
}

int MapPairs(lua_State* L) {
    // The generic for takes these three: step function, map, and nil as the starting key. Validity
    // is checked in each step, not here.
    lua_pushcfunction(L, &Entry<MapNext>);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

void InstallMapMetatable(lua_State* L) {
    struct Method {
        const char* name;
        lua_CFunction func;
        std::vector<std::string> params; // as the generic dictionary declares them
    };
    static const Method methods[] = {
        {"Get", &Entry<MapGet>, {"TKey"}},
        {"Set", &Entry<MapSet>, {"TKey", "TValue"}},
        {"Add", &Entry<MapAdd>, {"TKey", "TValue"}},
        {"TryGetValue", &Entry<MapTryGetValue>, {"TKey", "TValue&"}},
        {"Remove", &Entry<MapRemove>, {"TKey"}},
        {"ContainsKey", &Entry<MapContainsKey>, {"TKey"}},
        {"Clear", &Entry<MapClear>, {}},
    };
    lua_pushlightuserdata(L, &kMapMetatableKey);
    lua_newtable(L);
    lua_newtable(L);
    for (const Method& m : methods) {
        // An excluded name is absent from the table, so MapIndex treats it as an entry key.
        if (ViewMemberExcluded(kDictionaryDefinition, m.name, m.params)) continue;
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    // The method table on top becomes the upvalue, and -1 is counted without it. With key,
    // metatable and methods at 1, 2 and 3, the target is 3 - 1 + 1 - 1 = 2, the metatable.
    SetClosure(L, -1, "__index", &Entry<MapIndex>, 1);
    FinishViewMetatable(L, &Entry<MapSet>, &Entry<MapLen>, &Entry<MapToString>, &Entry<MapPairs>);
}

} // namespace detail

} // namespace Engine::Lua
