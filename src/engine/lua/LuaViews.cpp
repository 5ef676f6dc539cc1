// Host lists, arrays and maps seen by scripts: views of the host's own, and how long each may be read.
#include "engine/lua/LuaBindInternal.h"

#include "engine/reflect/Exclusions.h"

namespace Engine::Lua {
namespace detail {

bool ViewMemberExcluded(const char* definition, const char* name, const std::vector<std::string>& params) {
    Reflect::MemberDescription d;
    d.declaringType = definition;
    d.genericDefinition = definition;
    d.kind = Reflect::MemberKind::Method;
    d.name = name;
    d.parameterTypes = params;
    return Reflect::Exclusions::IsExcluded(d);
}

// A new, empty view of a list or map type on the stack with its metatable; Own views get room for the
// list itself.
ListBox* NewView(lua_State* L, const TypeRef& t, ListHold hold) {
    const bool isMap = t.kind == Kind::Map;
    const std::size_t size = isMap ? t.map->size : t.list->size;
    const std::size_t align = isMap ? t.map->align : t.list->align;
    void* mem = lua_newuserdata(L, sizeof(ListBox) + (hold == ListHold::Own ? size + align : 0));
    auto* box = new (mem) ListBox();
    box->hold = hold;
    if (isMap)
        box->map = t.map;
    else
        box->ops = t.list;
    lua_pushlightuserdata(L, isMap ? &kMapMetatableKey : &kListMetatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    return box;
}

// Where an Own view keeps its list; `list` is set once the list is constructed there.
void* ListStorage(ListBox* box) {
    const std::uintptr_t align = box->map ? box->map->align : box->ops->align;
    auto at = reinterpret_cast<std::uintptr_t>(box + 1);
    at = (at + align - 1) & ~(align - 1);
    return reinterpret_cast<void*>(at);
}

// An Own view of `t` holding a copy of (or, moving, the contents of) the host's list or map at `from`.
void PushOwnView(lua_State* L, const TypeRef& t, void* from, bool moving) {
    ListBox* box = NewView(L, t, ListHold::Own);
    void* to = ListStorage(box);
    if (t.kind == Kind::Map)
        moving ? t.map->move(to, from) : t.map->copy(to, from);
    else
        moving ? t.list->move(to, from) : t.list->copy(to, from);
    box->list = to;
}

// A list argument of a call into the script: the host's own list, lent until the call returns and, lent
// with its owner, while that lives. Outside a call that tracks its loans the script gets a copy.
void PushLentList(lua_State* L, const TypeRef& t, void* list) {
    BindState* s = GetState(L);
    Engine::Object* owner = nullptr;
    if (t.owned) {
        const auto* arg = static_cast<const Reflect::OwnedListArg*>(list);
        list = const_cast<void*>(arg->list);
        owner = arg->owner;
    }
    if (s->loanScopes == 0) {
        PushOwnView(L, t, list, false);
        return;
    }
    if (t.kind == Kind::List && PushLightView(L, s, t, list, owner)) return;
    ListBox* box = NewView(L, t, ListHold::Lent);
    box->list = list;
    box->readOnly = t.readOnly;
    if (owner) {
        box->lentWithOwner = true;
        box->owner = Engine::Ref<Engine::Object>(owner);
        box->ownerType = Reflect::Registry::TypeOfObject(*owner);
    }
    box->loan = ++s->lastLoan;
    s->loans.push_back(box->loan);
}

// ---- host lists and arrays seen by scripts ----

const char* ElementName(const TypeRef& e) {
    const bool named = e.type && (e.kind == Kind::Value || e.kind == Kind::Object || e.kind == Kind::Record ||
                                  e.kind == Kind::Enum);
    return named ? e.type->name.c_str() : Reflect::KindName(e.kind);
}

// "list of int", "array of float", "map of string to TankUnit".
std::string ListWhat(const ListBox& box) {
    if (box.map)
        return std::string("map of ") + ElementName(box.map->key) + " to " + ElementName(box.map->value);
    return std::string(box.ops->fixed ? "array of " : "list of ") + ElementName(box.ops->element);
}

std::string ListSize(const ListBox& box, std::size_t n) {
    return std::string(box.ops->fixed ? "Length " : "Count ") + std::to_string(n);
}

void* ListOf(lua_State* L, ListBox* box, std::string& err) {
    switch (box->hold) {
    case ListHold::Own:
    case ListHold::Static:
    case ListHold::Record:
        return box->list;
    case ListHold::Object:
        if (box->owner.get()) return box->list;
        err = box->member->owner->name + "." + box->member->name + " is no longer valid (" +
              box->member->owner->name + " was destroyed)";
        return nullptr;
    case ListHold::Lent: {
        if (box->lentWithOwner && !box->owner.get()) {
            err = ListWhat(*box) + " is no longer valid (" +
                  (box->ownerType ? box->ownerType->name : std::string("its owner")) + " was destroyed)";
            return nullptr;
        }
        const BindState* s = GetState(L);
        for (auto it = s->loans.rbegin(); it != s->loans.rend(); ++it)
            if (*it == box->loan) return box->list;
        err = ListWhat(*box) + " is no longer valid (it was lent to a script call that has returned)";
        return nullptr;
    }
    }
    return nullptr;
}

// A view of a list that lives in its owner: the property's list reached in place, with the owner's handle
// (objects) or ownership (records) kept in the view. False when the owner is a value copy.
bool PushMemberList(lua_State* L, const Reflect::PropertyInfo& p, void* self) {
    ListHold hold = ListHold::Static;
    Box* owner = nullptr;
    if (!p.isStatic) {
        owner = ToBox(L, 1);
        if (!owner || (owner->category != Category::Object && owner->category != Category::Record))
            return false;
        hold = owner->category == Category::Object ? ListHold::Object : ListHold::Record;
    }
    ListBox* box = NewView(L, p.type, hold);
    box->list = p.ref(self);
    box->readOnly = p.refReadOnly;
    box->member = &p;
    if (hold == ListHold::Object) box->owner = owner->object;
    if (hold == ListHold::Record) box->record = owner->record;
    return true;
}

// The view at 1 and its list; for `writing`, also that it may be written.
void* ListSelf(lua_State* L, const char* method, bool writing, ListBox*& box, std::string& err) {
    box = ToList(L, 1);
    if (!box) {
        err = std::string("list expected as self of ") + method + ", got " + ScriptTypeName(L, 1);
        return nullptr;
    }
    void* list = ListOf(L, box, err);
    if (list && writing && box->readOnly) {
        err = ListWhat(*box) + " is read-only (" + method + ")";
        return nullptr;
    }
    return list;
}

// Stack slot `i` as an index into a list of `n` elements (`n` itself allowed when `end`).
bool ListPosition(lua_State* L, const ListBox& box, int i, std::size_t n, bool end, std::size_t& out,
                  std::string& err) {
    const double d = lua_tonumber(L, i);
    if (lua_type(L, i) != LUA_TNUMBER || !IsIntegral(d)) {
        err = ListWhat(box) + " index must be an integer, got " +
              (lua_type(L, i) == LUA_TNUMBER ? std::string(lua_tostring(L, i)) : ScriptTypeName(L, i));
        return false;
    }
    if (d < 0 || d > static_cast<double>(n) || (d == static_cast<double>(n) && !end)) {
        err = "index " + std::string(lua_tostring(L, i)) + " is out of range for " + ListWhat(box) + " (" +
              ListSize(box, n) + ")";
        return false;
    }
    out = static_cast<std::size_t>(d);
    return true;
}

} // namespace detail

} // namespace Engine::Lua
