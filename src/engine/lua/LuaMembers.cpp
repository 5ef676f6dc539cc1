// Instance and class metatables: members by name, property reads and writes, the fast setters.
#include "engine/lua/LuaBindInternal.h"

#include <cstring>
#include <string_view>

namespace Engine::Lua {
namespace detail {

void* SelfForProperty(lua_State* L, const Reflect::PropertyInfo& p, bool writing, Arg& tmp,
                      const FfiType*& ffi, std::string& err) {
    return SelfOf(L, 1, *p.owner, writing ? "writing" : "reading", p.name, tmp, ffi, err);
}

int GetProperty(lua_State* L, const Reflect::PropertyInfo& p, void* self) {
    if (p.ref && PushMemberList(L, p, self)) return 1;
    alignas(16) unsigned char ret[kSlotSize];
    if (Reflect::ResultSize(p.type) > kSlotSize) return Fail(L, p.name + ": value too large");
    std::string err;
    try {
        p.get(self, ret);
    } catch (const std::exception& e) {
        err = HostError(p.owner->name + "." + p.name, e.what());
    }
    if (!err.empty()) return Fail(L, err);
    PushSlot(L, p.type, ret, false);
    Reflect::DestroyResult(p.type, ret);
    return 1;
}

int SetProperty(lua_State* L, const Reflect::PropertyInfo& p, void* self, int valueIndex) {
    BindState* s = GetState(L);
    Arg a;
    ReadError err;
    if (!ReadArg(L, s, valueIndex, p.type, a, err)) {
        // A list or map read part way holds what it had read so far.
        if (a.release) a.release(a, p.type);
        return Fail(L, "bad value for " + p.owner->name + "." + p.name + " (" + err.text + ")");
    }
    std::string failure;
    try {
        p.set(self, a.ptr);
    } catch (const std::exception& e) {
        failure = HostError(p.owner->name + "." + p.name, e.what());
    }
    if (a.release) a.release(a, p.type);
    if (!failure.empty()) return Fail(L, failure);
    return 0;
}

bool IsDeadObject(lua_State* L, int index, const char*& typeName) {
    Box* box = ToBox(L, index);
    if (!box || box->category != Category::Object || box->object) return false;
    typeName = box->type ? box->type->name.c_str() : "Object";
    return true;
}

// __index of objects, records, boxed values and FFI values. upvalue 1: members table (name -> method
// closure or PropertyInfo lightuserdata).
int InstanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    const char* dead = nullptr;
    if (IsDeadObject(L, 1, dead)) {
        // A method is handed out: calling it on the destroyed object says "calling" (SelfOf).
        const bool method = lua_type(L, -1) == LUA_TFUNCTION;
        if (!method) {
            const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
            return Fail(L, std::string(dead) + " was destroyed (reading " + key + ")");
        }
    }
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1; // method, or nil for an unknown key
    const auto* p = static_cast<const Reflect::PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    Arg tmp;
    const FfiType* ffi = nullptr;
    std::string err;
    void* self = SelfForProperty(L, *p, false, tmp, ffi, err);
    if (!self) return Fail(L, err);
    const int r = GetProperty(L, *p, self);
    if (ffi && !ffi->type->trivial) ffi->type->destruct(self);
    return r;
}

namespace {

std::size_t SetterSlot(std::size_t mask, const TypeInfo* type, const void* key) {
    const auto k = reinterpret_cast<std::uintptr_t>(key), t = reinterpret_cast<std::uintptr_t>(type);
    return ((k >> 3) * 0x9E3779B97F4A7C15ull ^ (t >> 3)) & mask;
}

// The setter of `type` for the key at `index`. Keys are told apart by the address of the interned string:
// the names are kept alive for the VM's lifetime (InstallSetters), so no other object can have that
// address, and a key of another kind (nil address or another object's) finds nothing.
const FastSetter* FindSetter(lua_State* L, const AllocHook& hook, const TypeInfo* type, int index) {
    if (!hook.setters) return nullptr;
    const void* key = lua_topointer(L, index);
    for (std::size_t i = SetterSlot(hook.setterMask, type, key);; i = (i + 1) & hook.setterMask) {
        const FastSetter& e = hook.setters[i];
        if (!e.key) return nullptr;
        if (e.key == key && e.type == type) return &e;
    }
}

void AddSetter(BindState& s, const FastSetter& setter) {
    const std::size_t mask = s.setters.size() - 1;
    std::size_t i = SetterSlot(mask, setter.type, setter.key);
    while (s.setters[i].key && !(s.setters[i].key == setter.key && s.setters[i].type == setter.type))
        i = (i + 1) & mask;
    s.setters[i] = setter;
}

// __newindex; upvalue 1: setters table (name -> PropertyInfo lightuserdata), upvalue 2: type.
// The common case of `obj.prop = value` on a live object with a number, boolean or FFI value: no slots, no
// repeated checks. Returns false to take the general path.
bool FastObjectSet(lua_State* L, Box* box, const FastSetter& setter) {
    const Reflect::PropertyInfo& p = *setter.property;
    Engine::Object* o = box->object.get();
    if (!o) return false;
    void* self = box->type->fromObject(o);
    if (box->type != p.owner) self = box->type->Cast(self, *p.owner); // a base type's property
    if (!self) return false;
    alignas(16) unsigned char buf[kSlotSize];
    if (p.type.kind == Kind::Value) {
        if (!setter.value || lua_type(L, 3) != LUA_TCDATA) return false;
        const void* payload = lua_topointer(L, 3);
        if (HeaderCtypeId(payload) != setter.value->ctypeId) return false;
        FfiToHost(*setter.value, static_cast<const double*>(payload), buf);
    } else if (Reflect::IsFloating(p.type.kind)) {
        if (lua_type(L, 3) != LUA_TNUMBER) return false;
        *reinterpret_cast<double*>(buf) = lua_tonumber(L, 3);
    } else if (p.type.kind == Kind::Bool) {
        if (lua_type(L, 3) != LUA_TBOOLEAN) return false;
        *reinterpret_cast<bool*>(buf) = lua_toboolean(L, 3) != 0;
    } else {
        return false;
    }
    p.set(self, buf);
    return true;
}

} // namespace

int InstanceNewIndex(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        auto* box = static_cast<Box*>(lua_touserdata(L, 1)); // our metatable, so our box
        const FastSetter* fast = nullptr;
        if (box->category == Category::Object && box->type)
            if (const AllocHook* hook = GetHook(L)) fast = FindSetter(L, *hook, box->type, 2);
        bool done = false;
        std::string failure;
        if (fast) {
            try {
                done = FastObjectSet(L, box, *fast);
            } catch (const std::exception& e) {
                failure = HostError(fast->property->owner->name + "." + fast->property->name, e.what());
            }
        }
        if (!failure.empty()) return Fail(L, failure);
        if (done) return 0;
    }
    const char* dead = nullptr;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    if (IsDeadObject(L, 1, dead)) return Fail(L, std::string(dead) + " was destroyed (writing " + key + ")");
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
        return Fail(L, (type ? type->name : std::string("Object")) + " has no writable member " + key);
    }
    const auto* p = static_cast<const Reflect::PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    Arg tmp;
    const FfiType* ffi = nullptr;
    std::string err;
    void* self = SelfForProperty(L, *p, true, tmp, ffi, err);
    if (!self) return Fail(L, err);
    if (ffi) return Fail(L, p->owner->name + "." + p->name + " cannot be set on a value copy");
    return SetProperty(L, *p, self, 3);
}

// The fast setters of every object type, as its setters table has them (a derived name hides a base's).
void InstallSetters(lua_State* L, BindState& s, const std::vector<const TypeInfo*>& types) {
    std::vector<FastSetter> all;
    lua_pushlightuserdata(L, &kSetterKeysKey);
    lua_newtable(L); // holds every name, so its address stays its own
    const int keys = lua_gettop(L);
    for (const TypeInfo* type : types) {
        if (type->category != Category::Object) continue;
        std::vector<const TypeInfo*> chain;
        for (const TypeInfo* t = type; t; t = t->base)
            chain.insert(chain.begin(), t);
        std::unordered_map<std::string_view, const Reflect::PropertyInfo*> byName;
        for (const TypeInfo* t : chain)
            for (const auto& p : t->properties)
                if (!p->readOnly) byName[p->name] = p.get();
        for (const auto& [name, p] : byName) {
            FastSetter e{type, nullptr, p, nullptr};
            lua_pushlstring(L, name.data(), name.size());
            e.key = lua_topointer(L, -1);
            lua_rawseti(L, keys, static_cast<int>(all.size()) + 1);
            if (p->type.kind == Kind::Value && s.headerShortcut)
                if (auto it = s.ffi.find(p->type.type);
                    it != s.ffi.end() && p->type.type->trivial && p->type.type->size <= kSlotSize)
                    e.value = &it->second;
            all.push_back(e);
        }
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    std::size_t size = 16;
    while (size < all.size() * 2)
        size *= 2;
    s.setters.assign(size, FastSetter{});
    for (const FastSetter& e : all)
        AddSetter(s, e);
    s.alloc.setters = s.setters.data();
    s.alloc.setterMask = s.setters.size() - 1;
}

// Class tables: __index / __newindex over static properties. upvalue 1: table name -> PropertyInfo.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) return 1;
    const auto* p = static_cast<const Reflect::PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return GetProperty(L, *p, nullptr);
}

int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) {
        // A value stored here would never reach the host: a misspelt or missing member is an error.
        const TypeInfo* type = ClassTableType(L, 1);
        lua_pushvalue(L, 2);
        const char* key = lua_tostring(L, -1);
        return Fail(L, (type ? type->name : std::string("class table")) + " has no static member " +
                           (key ? key : ScriptTypeName(L, 2)));
    }
    const auto* p = static_cast<const Reflect::PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (p->readOnly) return Fail(L, p->owner->name + "." + p->name + " is read-only");
    return SetProperty(L, *p, nullptr, 3);
}

int BoxGc(lua_State* L) {
    Box* box = ToBox(L, 1);
    if (!box) return 0;
    if (box->category == Category::Value && box->type && box->type->destruct)
        box->type->destruct(box->ValuePtr());
    box->~Box();
    return 0;
}

// Equality: the same object or record, or the declared Eq operator for values.
int BoxEq(lua_State* L) {
    Box* a = ToBox(L, 1);
    Box* b = ToBox(L, 2);
    bool same = false;
    if (a && b && a->category == b->category) {
        if (a->category == Category::Object)
            same = a->object.get() == b->object.get();
        else if (a->category == Category::Record)
            same = a->record.get() == b->record.get();
    }
    lua_pushboolean(L, same);
    return 1;
}

int IsNullEntry(lua_State* L) {
    const int t = lua_type(L, 1);
    bool null = t == LUA_TNIL || t == LUA_TNONE;
    if (Box* box = ToBox(L, 1)) null = box->category == Category::Object && !box->object;
    lua_pushboolean(L, null);
    return 1;
}

// __tostring: the declared ToString, else the type's name. upvalue 1: members table.
int ToStringEntry(lua_State* L) {
    const char* dead = nullptr;
    if (!IsDeadObject(L, 1, dead)) {
        lua_getfield(L, lua_upvalueindex(1), "ToString");
        if (lua_type(L, -1) == LUA_TFUNCTION) {
            lua_pushvalue(L, 1);
            lua_call(L, 1, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushfstring(L, "%s%s", ScriptTypeName(L, 1), dead ? " (destroyed)" : "");
    return 1;
}

int ConcatEntry(lua_State* L) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);
    lua_concat(L, 2);
    return 1;
}

// An operator; upvalue 1: MethodInfo*, upvalue 2: owner. Lua passes (a, b); unary minus passes (a, a).
int OperatorEntry(lua_State* L) {
    auto* m = static_cast<const Reflect::MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* owner = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (m->overloads.size() && m->overloads[0].inCount == 1) lua_settop(L, 1);
    return Invoke(L, *m, owner, true, 1, false);
}

const char* const kOperatorEvents[] = {"__add", "__sub", "__mul", "__div", "__mod",
                                       "__unm", "__eq",  "__lt",  "__le",  "__concat"};

void SetClosure(lua_State* L, int table, const char* name, lua_CFunction f, int upvalues) {
    table = table < 0 ? lua_gettop(L) + table + 1 - upvalues : table;
    lua_pushcclosure(L, f, upvalues);
    lua_setfield(L, table, name);
}

// Members of a type and its bases in one table; a derived type's name hides its base's.
void PushMembers(lua_State* L, const TypeInfo& type, bool setters) {
    lua_newtable(L);
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = &type; t; t = t->base)
        chain.insert(chain.begin(), t);
    for (const TypeInfo* t : chain) {
        for (const auto& p : t->properties) {
            if (setters && p->readOnly) continue;
            lua_pushlightuserdata(L, p.get());
            lua_setfield(L, -2, p->name.c_str());
        }
        if (setters) continue;
        for (const auto& m : t->methods) {
            PushMethodClosure(L, *m, *t, true);
            lua_setfield(L, -2, m->name.c_str());
        }
    }
    if (!setters && type.category == Category::Object) {
        lua_pushcfunction(L, &Entry<IsNullEntry>);
        lua_setfield(L, -2, "IsNull");
    }
}

// Fills the instance metatable at the top of the stack.
void FillInstanceMetatable(lua_State* L, const TypeInfo& type) {
    const int mt = lua_gettop(L);
    PushMembers(L, type, false);
    lua_pushvalue(L, -1);
    lua_setfield(L, mt, "__members");
    SetClosure(L, mt, "__index", &Entry<InstanceIndex>, 1);
    PushMembers(L, type, true);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    SetClosure(L, mt, "__newindex", &Entry<InstanceNewIndex>, 2);
    lua_getfield(L, mt, "__members");
    SetClosure(L, mt, "__tostring", &Entry<ToStringEntry>, 1);
    lua_pushcfunction(L, &Entry<ConcatEntry>);
    lua_setfield(L, mt, "__concat");
    for (int op = 0; op < static_cast<int>(Reflect::Operator::Count); ++op) {
        const Reflect::MethodInfo* m = type.FindOperator(static_cast<Reflect::Operator>(op));
        if (!m) continue;
        const TypeInfo* owner = m->overloads[0].owner;
        lua_pushlightuserdata(L, const_cast<Reflect::MethodInfo*>(m));
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(owner));
        SetClosure(L, mt, kOperatorEvents[op], &Entry<OperatorEntry>, 2);
    }
    if (type.category != Category::Value || !type.FindOperator(Reflect::Operator::Eq)) {
        lua_pushcfunction(L, &Entry<BoxEq>);
        lua_setfield(L, mt, "__eq");
    }
    lua_pushcfunction(L, &Entry<BoxGc>);
    lua_setfield(L, mt, "__gc");
    lua_pushstring(L, type.name.c_str());
    lua_setfield(L, mt, "__name");
    // Scripts cannot reach the metamethods and call them with foreign values.
    lua_pushboolean(L, 0);
    lua_setfield(L, mt, "__metatable");
}

} // namespace detail

} // namespace Engine::Lua
