// The list and array view: indexing from 0, Count or Length, pairs and the list methods.
#include "engine/lua/LuaBindInternal.h"

#include <cstring>
#include <stdexcept>

namespace Engine::Lua {
namespace detail {

// One operation on the view at 1: its list, an index argument and an element argument, with the error
// text for Fail. The element is released when the operation ends.
struct ListCall {
    ListCall() = default;
    ListCall(const ListCall&) = delete;
    ListCall& operator=(const ListCall&) = delete;
    ~ListCall() {
        if (valueRead && value.release) value.release(value, box->ops->element);
    }

    // `method` names the operation in errors; `writing` requires a writable view.
    bool Begin(lua_State* L, const char* method, bool writing) {
        list = ListSelf(L, method, writing, box, err);
        return list != nullptr;
    }
    // The index at 2; `end` allows one past the last element (inserting).
    bool Index(lua_State* L, bool end) {
        return ListPosition(L, *box, 2, box->ops->count(list), end, index, err);
    }
    // The element at `i`; `method` null for an assignment.
    bool Element(lua_State* L, int i, const char* method) {
        ReadError e;
        valueRead = true;
        if (ReadArg(L, GetState(L), i, box->ops->element, value, e)) return true;
        if (method)
            err = "bad argument #" + std::to_string(i - 1) + " to " + ListWhat(*box) + ":" + method + " (" +
                  e.text + ")";
        else
            err = "bad element for " + ListWhat(*box) + " (" + e.text + ")";
        return false;
    }
    // IndexOf, Contains and Remove: the first element equal to the one at 2, -1 when there is none.
    bool Find(lua_State* L, const char* method, bool writing) {
        if (!Begin(L, method, writing)) return false;
        if (!box->ops->indexOf) {
            err = "the elements of " + ListWhat(*box) + " cannot be compared";
            return false;
        }
        if (!Element(L, 2, method)) return false;
        found = box->ops->indexOf(list, value.ptr);
        return true;
    }

    ListBox* box = nullptr;
    void* list = nullptr;
    std::size_t index = 0;
    std::ptrdiff_t found = -1;
    Arg value;
    bool valueRead = false;
    std::string err;
};

void PushElement(lua_State* L, const Reflect::ListOps& ops, const void* list, std::size_t index) {
    alignas(16) unsigned char slot[kSlotSize];
    if (Reflect::ResultSize(ops.element) > kSlotSize)
        throw std::logic_error("list element too large to read");
    ops.get(list, index, slot);
    PushSlot(L, ops.element, slot, false);
    Reflect::DestroyResult(ops.element, slot);
}

// Element `index` of the view at `at`: in place when the view is a lent list of records, else a copy.
void PushListElement(lua_State* L, int at, const ListBox& box, const void* list, std::size_t index) {
    if (lua_type(L, at) == LUA_TLIGHTUSERDATA && PushElementView(L, lua_touserdata(L, at), box, index))
        return;
    PushElement(L, *box.ops, list, index);
}

// __index; upvalue 1: list methods, upvalue 2: array methods (name -> function). Element views of lent
// lists share the light values' metatable, so theirs comes here too.
int ListIndex(lua_State* L) {
    if (ElementRef r; ToElement(L, 1, r)) return ElementIndex(L, r);
    ListBox* box = ToList(L, 1);
    if (!box) return Fail(L, "list expected");
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(box->ops->fixed ? 2 : 1));
        if (!lua_isnil(L, -1)) return 1;
        lua_pop(L, 1);
        const char* key = lua_tostring(L, 2);
        // Lists answer Length too: the host passes some arrays (hit buffers) as lists.
        if (std::strcmp(key, "Length") == 0 || (!box->ops->fixed && std::strcmp(key, "Count") == 0)) {
            ListCall c;
            if (!c.Begin(L, key, false)) return Fail(L, c.err);
            lua_pushnumber(L, static_cast<double>(box->ops->count(c.list)));
            return 1;
        }
        return Fail(L, ListWhat(*box) + " has no member " + key);
    }
    ListCall c;
    if (!c.Begin(L, "reading an element", false) || !c.Index(L, false)) return Fail(L, c.err);
    PushListElement(L, 1, *box, c.list, c.index);
    return 1;
}

int ListNewIndex(lua_State* L) {
    if (ElementRef r; ToElement(L, 1, r)) {
        const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
        return Fail(L,
                    ElementWhat(r) + " is read-only (writing " + key + "; copy its fields to change them)");
    }
    ListCall c;
    if (!c.Begin(L, "writing an element", true) || !c.Index(L, false) || !c.Element(L, 3, nullptr))
        return Fail(L, c.err);
    c.box->ops->set(c.list, c.index, c.value.ptr);
    return 0;
}

int ListLen(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "#", false)) return Fail(L, c.err);
    lua_pushnumber(L, static_cast<double>(c.box->ops->count(c.list)));
    return 1;
}

int ListToString(lua_State* L) {
    if (ElementRef r; ToElement(L, 1, r)) return ElementToString(L, r);
    ListBox* box = ToList(L, 1);
    if (!box) return Fail(L, "list expected");
    std::string err;
    void* list = ListOf(L, box, err);
    const std::string text =
        ListWhat(*box) + (list ? " (" + ListSize(*box, box->ops->count(list)) + ")" : " (no longer valid)");
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ListGc(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) return 0; // a lent list's light value owns nothing
    ListBox* box = ToView(L, 1);
    if (!box) return 0;
    if (box->hold == ListHold::Own && box->list)
        box->map ? box->map->destroy(box->list) : box->ops->destroy(box->list);
    box->~ListBox();
    return 0;
}

// pairs(list): index, element from 0; the list is read afresh at every step.
int ListNext(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "pairs", false)) return Fail(L, c.err);
    const double next = lua_isnil(L, 2) ? 0 : lua_tonumber(L, 2) + 1;
    if (next >= static_cast<double>(c.box->ops->count(c.list))) return 0;
    lua_pushnumber(L, next);
    PushListElement(L, 1, *c.box, c.list, static_cast<std::size_t>(next));
    return 2;
}

int ListPairs(lua_State* L) {
    lua_pushcfunction(L, &Entry<ListNext>);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

int ListAdd(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "Add", true) || !c.Element(L, 2, "Add")) return Fail(L, c.err);
    c.box->ops->append(c.list, c.value.ptr);
    return 0;
}

int ListInsert(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "Insert", true) || !c.Index(L, true) || !c.Element(L, 3, "Insert")) return Fail(L, c.err);
    c.box->ops->insert(c.list, c.index, c.value.ptr);
    return 0;
}

int ListRemoveAt(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "RemoveAt", true) || !c.Index(L, false)) return Fail(L, c.err);
    c.box->ops->erase(c.list, c.index);
    return 0;
}

int ListClear(lua_State* L) {
    ListCall c;
    if (!c.Begin(L, "Clear", true)) return Fail(L, c.err);
    c.box->ops->clear(c.list);
    return 0;
}

int ListIndexOf(lua_State* L) {
    ListCall c;
    if (!c.Find(L, "IndexOf", false)) return Fail(L, c.err);
    lua_pushnumber(L, static_cast<double>(c.found));
    return 1;
}

int ListContains(lua_State* L) {
    ListCall c;
    if (!c.Find(L, "Contains", false)) return Fail(L, c.err);
    lua_pushboolean(L, c.found >= 0);
    return 1;
}

int ListRemove(lua_State* L) {
    ListCall c;
    if (!c.Find(L, "Remove", true)) return Fail(L, c.err);
    if (c.found >= 0) c.box->ops->erase(c.list, static_cast<std::size_t>(c.found));
    lua_pushboolean(L, c.found >= 0);
    return 1;
}

// The rest of the view metatable at the top of the stack, whose registry key lies below it: its events, and
// no access from scripts (they cannot call the events with foreign values).
void FinishViewMetatable(lua_State* L, lua_CFunction newindex, lua_CFunction len, lua_CFunction tostring,
                         lua_CFunction pairs) {
    const luaL_Reg events[] = {
        {"__newindex", newindex}, {"__len", len},     {"__tostring", tostring},
        {"__gc", &Entry<ListGc>}, {"__pairs", pairs},
    };
    for (const luaL_Reg& e : events) {
        lua_pushcfunction(L, e.func);
        lua_setfield(L, -2, e.name);
    }
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The list metatable: methods by name for lists and for arrays (which keep their size).
void InstallListMetatable(lua_State* L) {
    struct Method {
        const char* name;
        lua_CFunction f;
        bool resizes;
        std::vector<std::string> params; // as the generic list declares them
    };
    static const Method methods[] = {
        {"Add", &Entry<ListAdd>, true, {"T"}},
        {"Insert", &Entry<ListInsert>, true, {"System.Int32", "T"}},
        {"RemoveAt", &Entry<ListRemoveAt>, true, {"System.Int32"}},
        {"Remove", &Entry<ListRemove>, true, {"T"}},
        {"Clear", &Entry<ListClear>, true, {}},
        {"Contains", &Entry<ListContains>, false, {"T"}},
        {"IndexOf", &Entry<ListIndexOf>, false, {"T"}},
    };
    lua_pushlightuserdata(L, &kListMetatableKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_newtable(L);
    for (const Method& m : methods) {
        if (ViewMemberExcluded(kListDefinition, m.name, m.params)) continue;
        lua_pushcfunction(L, m.f);
        lua_setfield(L, -3, m.name);
        if (m.resizes) continue;
        lua_pushcfunction(L, m.f);
        lua_setfield(L, -2, m.name);
    }
    SetClosure(L, -1, "__index", &Entry<ListIndex>, 2);
    FinishViewMetatable(L, &Entry<ListNewIndex>, &Entry<ListLen>, &Entry<ListToString>, &Entry<ListPairs>);
}

} // namespace detail

} // namespace Engine::Lua
