#include "engine/lua/LuaBind.h"

#include "engine/core/MainThread.h"
#include "engine/core/Ref.h"
#include "engine/lua/LuaVM.h"
#include "engine/reflect/Any.h"
#include "engine/reflect/TypeInfo.h"

#include <lua.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine::Lua {

using Reflect::Category;
using Reflect::Kind;
using Reflect::TypeInfo;
using Reflect::TypeRef;

bool PushScriptFunctionImpl(lua_State* L, Reflect::ScriptFunction& fn);
bool PushScriptTableImpl(lua_State* L, const Reflect::ScriptTable& table);

namespace {

constexpr int LUA_TCDATA = 10; // LuaJIT's own type tag
constexpr std::uint32_t kBoxMagic = 0x7a4b5831;
constexpr std::size_t kSlotSize = 128;
constexpr int kMaxArgs = 10;

char kStateKey;
char kMetatablesKey;
char kObjectCacheKey;
char kGetFieldKey;
char kClassesKey;
char kWrapCoroutineKey;
char kListMetatableKey;
char kMapMetatableKey;
char kSetterKeysKey;

// The type a class table stands for (its metatable's __typeinfo), or null.
const TypeInfo* ClassTableType(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, -1, "__typeinfo");
    auto* t = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return t;
}

// A host value held by a userdata: an object handle, a shared record or (boxed values) an inline value.
struct Box {
    std::uint32_t magic = kBoxMagic;
    Category category;
    const TypeInfo* type;
    Engine::Ref<Engine::Object> object;
    std::shared_ptr<void> record;
    unsigned char value[8]; // boxed values extend the userdata (userdata memory is only 8-aligned)

    void* ValuePtr() {
        const std::size_t a = type && type->align > 8 ? type->align : 8;
        auto p = reinterpret_cast<std::uintptr_t>(value);
        return reinterpret_cast<void*>((p + a - 1) & ~(a - 1));
    }
};

// A host list or array handed to a script: a view of the host's own, indexed from 0 like the host. How
// long the view may be read depends on where the list came from.
constexpr std::uint32_t kListMagic = 0x7a4b5832;
enum class ListHold : std::uint8_t {
    Own,    // a list the host handed over (a result): kept inside the view
    Static, // a static field: lives as long as the program
    Object, // a member of an engine object: readable while the object lives
    Record, // a member of a shared record, which the view keeps alive
    Lent,   // an argument of a call into the script: readable until that call returns
};
struct ListBox {
    std::uint32_t magic = kListMagic;
    ListHold hold = ListHold::Own;
    bool readOnly = false;
    const Reflect::ListOps* ops = nullptr; // lists and arrays
    const Reflect::MapOps* map = nullptr;  // maps (ops is null)
    void* list = nullptr;
    const Reflect::PropertyInfo* member = nullptr; // Object, Record: the owner's member, for errors
    Engine::Ref<Engine::Object> owner;
    std::shared_ptr<void> record;
    std::uint64_t loan = 0;
};

// A view of either kind; ToList and ToMap take only their own.
ListBox* ToView(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) < sizeof(ListBox)) return nullptr;
    auto* box = static_cast<ListBox*>(lua_touserdata(L, index));
    return box->magic == kListMagic ? box : nullptr;
}
ListBox* ToList(lua_State* L, int index) {
    ListBox* box = ToView(L, index);
    return box && box->ops ? box : nullptr;
}
ListBox* ToMap(lua_State* L, int index) {
    ListBox* box = ToView(L, index);
    return box && box->map ? box : nullptr;
}

// A value type as an FFI struct of doubles, one per declared numeric field, in declaration order.
struct FfiType {
    const TypeInfo* type = nullptr;
    std::uint16_t ctypeId = 0;
    int ctor = LUA_NOREF;
    std::vector<const Reflect::PropertyInfo*> fields;
    // Every field a float at a known offset: copied directly, without the field accessors.
    bool allFloats = false;
    std::vector<std::ptrdiff_t> offsets;
};

struct BindState {
    std::unordered_map<const TypeInfo*, FfiType> ffi;
    std::vector<const FfiType*> byCtype; // indexed by ctype id
    std::uint16_t int64Id = 0;
    std::uint16_t uint64Id = 0;
    int int64Ctor = LUA_NOREF;
    int uint64Ctor = LUA_NOREF;
    int ctypeIdFn = LUA_NOREF; // tonumber(ffi.typeof(x)), when the header shortcut does not hold
    bool headerShortcut = false;
    // Lists lent to script calls that have not returned yet (ids, innermost last); see ListLoans.
    std::vector<std::uint64_t> loans;
    std::uint64_t lastLoan = 0;
    int loanScopes = 0;
    // Writable properties of object types by (type, address of the interned name): open addressing, made
    // once when the types are bound.
    struct Setter {
        const TypeInfo* type = nullptr;
        const void* key = nullptr;
        const Reflect::PropertyInfo* property = nullptr;
        const FfiType* value = nullptr; // Value properties whose values the fast path copies itself
    };
    std::vector<Setter> setters;
};

// The last state asked for, so that hot calls skip the registry; cleared whenever a VM closes.
lua_State* g_lastL = nullptr;
BindState* g_lastState = nullptr;

BindState* GetState(lua_State* L) {
    if (L == g_lastL) return g_lastState;
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* s = static_cast<BindState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    g_lastL = L;
    g_lastState = s;
    return s;
}

// The ctype id sits in the cdata header just below the payload (GCcdata: header, uint16 ctypeid).
std::uint16_t HeaderCtypeId(const void* payload) {
    std::uint16_t id;
    std::memcpy(&id, static_cast<const char*>(payload) - 6, sizeof id);
    return id;
}

std::uint16_t CtypeId(lua_State* L, BindState* s, int index) {
    if (s->headerShortcut) return HeaderCtypeId(lua_topointer(L, index));
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    lua_rawgeti(L, LUA_REGISTRYINDEX, s->ctypeIdFn);
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    auto id = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return id;
}

Box* ToBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    auto* box = static_cast<Box*>(lua_touserdata(L, index));
    if (lua_objlen(L, index) < offsetof(Box, value) || box->magic != kBoxMagic) return nullptr;
    return box;
}

const FfiType* ToFfi(lua_State* L, BindState* s, int index) {
    if (lua_type(L, index) != LUA_TCDATA) return nullptr;
    const std::uint16_t id = CtypeId(L, s, index);
    return id < s->byCtype.size() ? s->byCtype[id] : nullptr;
}

const char* ScriptTypeName(lua_State* L, int index) {
    if (Box* box = ToBox(L, index)) return box->type ? box->type->name.c_str() : "Object";
    if (ListBox* view = ToView(L, index)) return view->map ? "map" : view->ops->fixed ? "array" : "list";
    if (lua_type(L, index) == LUA_TCDATA) {
        BindState* s = GetState(L);
        if (const FfiType* f = ToFfi(L, s, index)) return f->type->name.c_str();
        const std::uint16_t id = CtypeId(L, s, index);
        if (id == s->int64Id) return "int64";
        if (id == s->uint64Id) return "uint64";
        return "cdata";
    }
    return lua_typename(L, lua_type(L, index));
}

const char* TypeRefName(const TypeRef& t) {
    if (t.type && (t.kind == Kind::Value || t.kind == Kind::Object || t.kind == Kind::Record))
        return t.type->name.c_str();
    switch (t.kind) {
    case Kind::Bool:
        return "boolean";
    case Kind::String:
    case Kind::Bytes:
        return "string";
    case Kind::List:
        return "table";
    case Kind::Function:
        return "function";
    default:
        return Reflect::IsNumber(t.kind) ? "number" : Reflect::KindName(t.kind);
    }
}

// ---- values <-> FFI structs ----

void HostToFfi(const FfiType& f, void* host, double* out) {
    if (f.allFloats) {
        for (std::size_t i = 0; i < f.offsets.size(); ++i) {
            float v;
            std::memcpy(&v, static_cast<const char*>(host) + f.offsets[i], sizeof v);
            out[i] = v;
        }
        return;
    }
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        const Reflect::PropertyInfo* p = f.fields[i];
        if (Reflect::IsFloating(p->type.kind)) {
            p->get(host, &out[i]);
        } else if (p->type.kind == Kind::Bool) {
            bool b = false;
            p->get(host, &b);
            out[i] = b ? 1 : 0;
        } else {
            std::int64_t v = 0;
            p->get(host, &v);
            out[i] = static_cast<double>(v);
        }
    }
}

void FfiToHost(const FfiType& f, const double* in, void* host) {
    f.type->construct(host);
    if (f.allFloats) {
        for (std::size_t i = 0; i < f.offsets.size(); ++i) {
            const auto v = static_cast<float>(in[i]);
            std::memcpy(static_cast<char*>(host) + f.offsets[i], &v, sizeof v);
        }
        return;
    }
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        const Reflect::PropertyInfo* p = f.fields[i];
        double d = in[i];
        if (Reflect::IsFloating(p->type.kind)) {
            p->set(host, &d);
        } else if (p->type.kind == Kind::Bool) {
            bool b = d != 0;
            p->set(host, &b);
        } else {
            auto v = static_cast<std::int64_t>(d);
            p->set(host, &v);
        }
    }
}

void PushFfi(lua_State* L, const FfiType& f, void* host) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.ctor);
    lua_call(L, 0, 1);
    HostToFfi(f, host, static_cast<double*>(const_cast<void*>(lua_topointer(L, -1))));
}

// A record, or a live engine object the host shares (see PushRecord): what a shared_ptr parameter takes.
bool SharedHold(const Box* box) {
    return box->category == Category::Record ||
           (box->category == Category::Object && box->record && box->object);
}

void PushMetatable(lua_State* L, const TypeInfo* type) {
    lua_pushlightuserdata(L, &kMetatablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

Box* NewBox(lua_State* L, const TypeInfo* type, std::size_t extra) {
    void* mem = lua_newuserdata(L, sizeof(Box) + (extra ? extra + 16 : 0));
    auto* box = new (mem) Box();
    box->type = type;
    box->category = type ? type->category : Category::Object;
    PushMetatable(L, type);
    lua_setmetatable(L, -2);
    return box;
}

void PushValue(lua_State* L, const TypeInfo* type, void* value) {
    BindState* s = GetState(L);
    if (auto it = s->ffi.find(type); it != s->ffi.end()) {
        PushFfi(L, it->second, value);
        return;
    }
    Box* box = NewBox(L, type, type->size);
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
        if (Box* box = ToBox(L, -1); box && !box->record) box->record = record;
        return;
    }
    Box* box = NewBox(L, type, 0);
    box->record = record;
}

// A boxed 64-bit integer: a fresh int64_t or uint64_t cdata with the bits written in.
void PushBoxed(lua_State* L, bool isUnsigned, const void* bits) {
    BindState* s = GetState(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, isUnsigned ? s->uint64Ctor : s->int64Ctor);
    lua_call(L, 0, 1);
    std::memcpy(const_cast<void*>(lua_topointer(L, -1)), bits, 8);
}

void PushUInt64(lua_State* L, std::uint64_t value) {
    if (value <= (1ull << 53))
        lua_pushnumber(L, static_cast<double>(value));
    else
        PushBoxed(L, true, &value);
}

// The values a host integer parameter holds: a 16-bit id must not wrap 70000 onto 4464.
struct IntRange {
    std::int64_t lo, hi;
};
IntRange RangeOf(const TypeRef& t) {
    const int bits = t.kind == Kind::Enum ? 32 : 8 * t.bytes;
    if (t.kind == Kind::UInt) return {0, static_cast<std::int64_t>((std::uint64_t{1} << bits) - 1)};
    return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << (bits - 1)) - 1};
}

bool IsIntegral(double d) {
    return std::isfinite(d) && d == std::floor(d);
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

// A list argument of a call into the script: the host's own list, lent until the call returns. Outside a
// call that tracks its loans the script gets a copy.
void PushLentList(lua_State* L, const TypeRef& t, void* list) {
    BindState* s = GetState(L);
    if (s->loanScopes == 0) {
        PushOwnView(L, t, list, false);
        return;
    }
    ListBox* box = NewView(L, t, ListHold::Lent);
    box->list = list;
    box->readOnly = t.readOnly;
    box->loan = ++s->lastLoan;
    s->loans.push_back(box->loan);
}

// A copy of a host value that a general object holds by reference.
std::shared_ptr<void> HeldCopy(const TypeInfo* type, const void* from, const FfiType* ffi) {
    const std::align_val_t align{type->align > alignof(std::max_align_t) ? type->align
                                                                         : alignof(std::max_align_t)};
    void* mem = ::operator new(type->size, align);
    try {
        if (ffi)
            FfiToHost(*ffi, static_cast<const double*>(from), mem);
        else
            type->copy(mem, from);
    } catch (...) {
        ::operator delete(mem, align);
        throw;
    }
    return std::shared_ptr<void>(mem, [type, align](void* p) {
        type->destruct(p);
        ::operator delete(p, align);
    });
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
    switch (t.kind) {
    case Kind::Void:
        return;
    case Kind::Bool:
        lua_pushboolean(L, *static_cast<bool*>(p));
        return;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum:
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

// ---- reading script values ----

// A value read for a call: where it lives and how to release it.
struct Arg {
    alignas(16) unsigned char buf[kSlotSize];
    // Left uninitialised: calls are hot and ReadArg sets both first.
    void* ptr;
    void (*release)(Arg&, const TypeRef&);
};

struct ReadError {
    std::string text;
};

// How well the script value fits a parameter: -1 not at all, higher is better.
int Fit(lua_State* L, BindState* s, int i, const TypeRef& t) {
    const int lt = lua_type(L, i);
    auto isInt64 = [&] {
        if (lt != LUA_TCDATA) return false;
        const std::uint16_t id = CtypeId(L, s, i);
        return id == s->int64Id || id == s->uint64Id;
    };
    switch (t.kind) {
    case Kind::Bool:
        return lt == LUA_TBOOLEAN ? 3 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Int:
    case Kind::UInt:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Enum:
        if (lt == LUA_TNUMBER) return IsIntegral(lua_tonumber(L, i)) ? 3 : -1;
        return isInt64() ? 3 : -1;
    case Kind::Float:
    case Kind::Double:
        // Below an integer parameter's 3 for integral numbers: the number-kind rule.
        if (lt == LUA_TNUMBER) return 2;
        return isInt64() ? 1 : -1;
    case Kind::String:
    case Kind::Bytes:
        if (lt == LUA_TNIL) return t.optional ? 1 : -1;
        return lt == LUA_TSTRING ? 3 : -1;
    case Kind::Value: {
        if (const FfiType* f = ToFfi(L, s, i)) return f->type == t.type ? 3 : -1;
        Box* box = ToBox(L, i);
        return box && box->type && box->type->IsA(*t.type) && box->category != Category::Object ? 3 : -1;
    }
    case Kind::Object: {
        if (lt == LUA_TNIL) return t.nullable ? 1 : -1;
        Box* box = ToBox(L, i);
        if (!box || box->category != Category::Object) return -1;
        if (!box->object) return t.nullable ? 1 : -1;
        return box->type && box->type->IsA(*t.type) ? 3 : -1;
    }
    case Kind::Record: {
        if (lt == LUA_TNIL) return 1;
        if (lt == LUA_TTABLE || lt == LUA_TTHREAD) return t.type->adaptTable ? 2 : -1;
        Box* box = ToBox(L, i);
        return box && SharedHold(box) && box->type->IsA(*t.type) ? 3 : -1;
    }
    case Kind::List:
        if (ListBox* box = ToView(L, i)) return box->ops == t.list ? 3 : -1;
        return lt == LUA_TTABLE ? 2 : -1;
    case Kind::Map:
        if (ListBox* box = ToView(L, i)) return box->map == t.map ? 3 : -1;
        return lt == LUA_TTABLE ? 2 : -1;
    case Kind::Function:
        return lt == LUA_TFUNCTION ? 3 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Type:
        return ClassTableType(L, i) ? 3 : -1;
    case Kind::Any:
        return 1; // takes anything, so any more specific overload wins
    case Kind::Table:
        return lt == LUA_TTABLE ? 2 : (lt == LUA_TNIL ? 1 : -1);
    case Kind::Void:
        return -1;
    }
    return -1;
}

// The host list behind a view, or null with `err` saying why the view can no longer be read.
void* ListOf(lua_State* L, ListBox* box, std::string& err);
bool PushMemberList(lua_State* L, const Reflect::PropertyInfo& p, void* self);

bool ReadArg(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);
bool ReadAny(lua_State* L, BindState* s, int i, Arg& a, ReadError& err);
bool ReadMap(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err);

bool Mismatch(lua_State* L, int i, const TypeRef& t, ReadError& err) {
    err.text = std::string(TypeRefName(t)) + " expected, got " + ScriptTypeName(L, i);
    return false;
}

bool ReadInteger(lua_State* L, BindState* s, int i, const TypeRef& t, std::int64_t& out, ReadError& err) {
    if (lua_type(L, i) == LUA_TNUMBER) {
        const double d = lua_tonumber(L, i);
        if (!IsIntegral(d)) {
            err.text = "number has no integer representation";
            return false;
        }
        if (t.kind == Kind::UInt64 && d >= 9223372036854775808.0 && d < 18446744073709551616.0) {
            const auto u = static_cast<std::uint64_t>(d);
            std::memcpy(&out, &u, sizeof u);
            return true;
        }
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            err.text = "number out of range";
            return false;
        }
        out = static_cast<std::int64_t>(d);
    } else if (lua_type(L, i) == LUA_TCDATA &&
               (CtypeId(L, s, i) == s->int64Id || CtypeId(L, s, i) == s->uint64Id)) {
        std::memcpy(&out, lua_topointer(L, i), sizeof out);
    } else {
        return Mismatch(L, i, t, err);
    }
    const bool narrow = t.kind == Kind::Int || t.kind == Kind::UInt || t.kind == Kind::Enum;
    if (narrow) {
        const IntRange range = RangeOf(t);
        if (out < range.lo || out > range.hi) {
            err.text = std::to_string(out) + " is outside " + std::to_string(range.lo) + ".." +
                       std::to_string(range.hi);
            return false;
        }
    }
    if (t.kind == Kind::Enum && t.type && t.type->declared && !t.type->FindEnumName(out)) {
        err.text = std::to_string(out) + " is not a " + t.type->name;
        return false;
    }
    return true;
}

// Script functions and tables the host holds: nil is none, a value of the `wanted` type becomes a handle.
template <class H, std::shared_ptr<H> (*Make)(lua_State*, int)>
bool ReadHandle(lua_State* L, int i, int wanted, const TypeRef& t, Arg& a, ReadError& err) {
    auto* out = new (a.buf) std::shared_ptr<H>();
    a.release = [](Arg& arg, const TypeRef&) {
        std::launder(reinterpret_cast<std::shared_ptr<H>*>(arg.buf))->~shared_ptr();
    };
    const int lt = lua_type(L, i);
    if (lt == LUA_TNIL) return true;
    if (lt != wanted) return Mismatch(L, i, t, err);
    *out = Make(L, i);
    return true;
}

bool ReadArg(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    a.ptr = a.buf;
    a.release = nullptr;
    const int lt = lua_type(L, i);
    switch (t.kind) {
    case Kind::Bool:
        if (lt != LUA_TBOOLEAN && lt != LUA_TNIL) return Mismatch(L, i, t, err);
        *reinterpret_cast<bool*>(a.buf) = lua_toboolean(L, i) != 0;
        return true;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Enum:
        return ReadInteger(L, s, i, t, *reinterpret_cast<std::int64_t*>(a.buf), err);
    case Kind::Float:
    case Kind::Double:
        if (lt == LUA_TNUMBER) {
            *reinterpret_cast<double*>(a.buf) = lua_tonumber(L, i);
            return true;
        } else {
            std::int64_t v;
            if (!ReadInteger(L, s, i, TypeRef{Kind::Int64}, v, err)) return Mismatch(L, i, t, err);
            *reinterpret_cast<double*>(a.buf) = static_cast<double>(v);
            return true;
        }
    case Kind::String:
    case Kind::Bytes: {
        if (lt == LUA_TNIL && t.optional) {
            new (a.buf) std::string_view();
            return true;
        }
        if (lt != LUA_TSTRING) return Mismatch(L, i, t, err);
        std::size_t n = 0;
        const char* p = lua_tolstring(L, i, &n);
        new (a.buf) std::string_view(p, n);
        return true;
    }
    case Kind::Value: {
        if (const FfiType* f = ToFfi(L, s, i)) {
            if (f->type != t.type) return Mismatch(L, i, t, err);
            if (t.type->size > kSlotSize) throw std::logic_error(t.type->name + " is too large to pass");
            FfiToHost(*f, static_cast<const double*>(lua_topointer(L, i)), a.buf);
            if (!t.type->trivial) a.release = [](Arg& arg, const TypeRef& tr) { tr.type->destruct(arg.buf); };
            return true;
        }
        Box* box = ToBox(L, i);
        if (!box || !box->type || !box->type->IsA(*t.type) || box->category == Category::Object)
            return Mismatch(L, i, t, err);
        void* self = box->category == Category::Record ? box->record.get() : box->ValuePtr();
        a.ptr = box->type->Cast(self, *t.type);
        return true;
    }
    case Kind::Object: {
        if (lt == LUA_TNIL) {
            if (!t.nullable) return Mismatch(L, i, t, err);
            a.ptr = nullptr;
            return true;
        }
        Box* box = ToBox(L, i);
        if (!box || box->category != Category::Object) return Mismatch(L, i, t, err);
        Engine::Object* o = box->object.get();
        if (!o) {
            if (!t.nullable) {
                err.text = std::string(box->type ? box->type->name : "Object") + " was destroyed";
                return false;
            }
            a.ptr = nullptr;
            return true;
        }
        if (!box->type || !box->type->IsA(*t.type)) return Mismatch(L, i, t, err);
        a.ptr = o;
        return true;
    }
    case Kind::Record: {
        auto* out = new (a.buf) std::shared_ptr<void>();
        a.release = [](Arg& arg, const TypeRef&) {
            std::launder(reinterpret_cast<std::shared_ptr<void>*>(arg.buf))->~shared_ptr();
        };
        if (lt == LUA_TNIL) return true;
        if (lt == LUA_TTABLE && t.type->adaptTable) {
            *out = t.type->adaptTable(MakeTable(L, i));
            return true;
        }
        if (lt == LUA_TTHREAD && t.type->adaptTable) {
            // A coroutine as an enumerator: each MoveNext resumes it, what it yields is Current.
            const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
            lua_pushlightuserdata(L, &kWrapCoroutineKey);
            lua_rawget(L, LUA_REGISTRYINDEX);
            lua_pushvalue(L, abs);
            lua_call(L, 1, 1);
            *out = t.type->adaptTable(MakeTable(L, -1));
            lua_pop(L, 1);
            return true;
        }
        Box* box = ToBox(L, i);
        if (box && box->category == Category::Object && box->record && !box->object) {
            err.text = box->type->name + " was destroyed";
            return false;
        }
        if (!box || !SharedHold(box) || !box->type->IsA(*t.type)) return Mismatch(L, i, t, err);
        // An object's box is typed by what the object is, not by the pointer the host shared.
        void* self = box->category == Category::Object && box->type->fromObject
                         ? box->type->fromObject(box->object.get())
                         : box->record.get();
        *out = std::shared_ptr<void>(box->record, box->type->Cast(self, *t.type));
        return true;
    }
    case Kind::List: {
        const Reflect::ListOps& ops = *t.list;
        if (ops.size > kSlotSize) throw std::logic_error("list too large to pass");
        if (ListBox* box = ToList(L, i); box && box->ops == t.list) {
            a.ptr = ListOf(L, box, err.text); // the host reads it as a const list or copies it
            return a.ptr != nullptr;
        }
        if (lt != LUA_TTABLE) return Mismatch(L, i, t, err);
        ops.construct(a.buf);
        a.release = [](Arg& arg, const TypeRef& tr) { tr.list->destroy(arg.buf); };
        const int n = static_cast<int>(lua_objlen(L, i));
        const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
        if (ops.fixed && static_cast<std::size_t>(n) > ops.count(a.buf)) {
            err.text = "an array of " + std::to_string(ops.count(a.buf)) + " elements cannot take " +
                       std::to_string(n);
            return false;
        }
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, abs, k);
            Arg element;
            const bool ok = ReadArg(L, s, lua_gettop(L), ops.element, element, err);
            if (ok && ops.fixed)
                ops.set(a.buf, static_cast<std::size_t>(k - 1), element.ptr);
            else if (ok)
                ops.append(a.buf, element.ptr);
            if (element.release) element.release(element, ops.element);
            lua_pop(L, 1);
            if (!ok) {
                err.text = "element " + std::to_string(k) + ": " + err.text;
                return false;
            }
        }
        return true;
    }
    case Kind::Function:
        return ReadHandle<Reflect::ScriptFunction, &MakeFunction>(L, i, LUA_TFUNCTION, t, a, err);
    case Kind::Type: {
        const TypeInfo* type = ClassTableType(L, i);
        if (!type) {
            err.text = std::string("type expected, got ") + ScriptTypeName(L, i);
            return false;
        }
        a.ptr = const_cast<TypeInfo*>(type);
        return true;
    }
    case Kind::Any:
        return ReadAny(L, s, i, a, err);
    case Kind::Map:
        return ReadMap(L, s, i, t, a, err);
    case Kind::Table:
        return ReadHandle<Reflect::ScriptTable, &MakeTable>(L, i, LUA_TTABLE, t, a, err);
    case Kind::Void:
        break;
    }
    return Mismatch(L, i, t, err);
}

// A map: a view of the same type as it is, or a script table converted entry by entry.
bool ReadMap(lua_State* L, BindState* s, int i, const TypeRef& t, Arg& a, ReadError& err) {
    const Reflect::MapOps& ops = *t.map;
    if (ops.size > kSlotSize) throw std::logic_error("map too large to pass");
    if (ListBox* box = ToView(L, i); box && box->map == t.map) {
        a.ptr = ListOf(L, box, err.text);
        return a.ptr != nullptr;
    }
    if (lua_type(L, i) != LUA_TTABLE) return Mismatch(L, i, t, err);
    ops.construct(a.buf);
    a.release = [](Arg& arg, const TypeRef& tr) { tr.map->destroy(arg.buf); };
    const int abs = i < 0 ? lua_gettop(L) + i + 1 : i;
    lua_pushnil(L);
    while (lua_next(L, abs)) {
        Arg key;
        Arg value;
        const int top = lua_gettop(L);
        const bool keyOk = ReadArg(L, s, top - 1, ops.key, key, err);
        const bool ok = keyOk && ReadArg(L, s, top, ops.value, value, err);
        if (!keyOk) {
            err.text = "key: " + err.text;
        } else if (!ok) {
            lua_pushvalue(L, top - 1); // tostring of a copy leaves the key as lua_next needs it
            const char* where = lua_tostring(L, -1);
            err.text =
                std::string("value at ") + (where ? where : ScriptTypeName(L, top - 1)) + ": " + err.text;
            lua_pop(L, 1);
        } else {
            ops.set(a.buf, key.ptr, value.ptr);
        }
        if (key.release) key.release(key, ops.key);
        if (keyOk && value.release) value.release(value, ops.value);
        if (!ok) {
            lua_pop(L, 2);
            return false;
        }
        lua_pop(L, 1);
    }
    return true;
}

// A general object by its run-time kind: numbers, strings and booleans as they are, anything else as a
// reference (values as a copy held by reference).
bool ReadAny(lua_State* L, BindState* s, int i, Arg& a, ReadError& err) {
    using Reflect::Any;
    auto* out = new (a.buf) Any();
    a.release = [](Arg& arg, const TypeRef&) { std::launder(reinterpret_cast<Any*>(arg.buf))->~Any(); };
    switch (lua_type(L, i)) {
    case LUA_TNIL:
        return true;
    case LUA_TBOOLEAN:
        *out = Any(lua_toboolean(L, i) != 0);
        return true;
    case LUA_TNUMBER:
        *out = Any(lua_tonumber(L, i));
        return true;
    case LUA_TSTRING: {
        std::size_t n = 0;
        const char* p = lua_tolstring(L, i, &n);
        *out = Any(std::string(p, n));
        return true;
    }
    case LUA_TTABLE:
        *out = Any(MakeTable(L, i));
        return true;
    case LUA_TFUNCTION:
        *out = Any(MakeFunction(L, i));
        return true;
    case LUA_TCDATA: {
        if (const FfiType* f = ToFfi(L, s, i)) {
            *out = Any::FromValue(HeldCopy(f->type, lua_topointer(L, i), f), f->type);
            return true;
        }
        std::int64_t v = 0;
        if (!ReadInteger(L, s, i, TypeRef{Kind::Int64}, v, err)) break;
        *out = Any(v);
        return true;
    }
    default:
        break;
    }
    if (Box* box = ToBox(L, i)) {
        switch (box->category) {
        case Category::Object:
            *out = Any(box->object.get());
            return true;
        case Category::Record:
            *out = Any::FromRecord(box->record, box->type);
            return true;
        default:
            if (!box->type) break;
            *out = Any::FromValue(HeldCopy(box->type, box->ValuePtr(), nullptr), box->type);
            return true;
        }
    }
    err.text = std::string("no general object can hold a ") + ScriptTypeName(L, i);
    return false;
}

// ---- calls ----

// Puts the error message on the stack and tells the entry point to raise it once every C++ object of the
// call is gone: no C++ frame is unwound by a Lua error.
int Fail(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return -1;
}

// `verb` and `name` say what was being done ("calling", "SetActive"); messages are built only on errors.
void* SelfOf(lua_State* L, int index, const TypeInfo& owner, const char* verb, const std::string& name,
             Arg& tmp, const FfiType*& ffi, std::string& err) {
    auto member = [&] { return std::string(verb) + " " + name; };
    BindState* s = GetState(L);
    ffi = ToFfi(L, s, index);
    if (ffi) {
        if (ffi->type != &owner) {
            err = member() + " on a " + ffi->type->name;
            return nullptr;
        }
        FfiToHost(*ffi, static_cast<const double*>(lua_topointer(L, index)), tmp.buf);
        return tmp.buf;
    }
    Box* box = ToBox(L, index);
    if (!box) {
        err = owner.name + " expected as self of " + name + ", got " + ScriptTypeName(L, index);
        return nullptr;
    }
    void* self = nullptr;
    switch (box->category) {
    case Category::Object: {
        Engine::Object* o = box->object.get();
        if (!o) {
            err = std::string(box->type ? box->type->name : "Object") + " was destroyed (" + member() + ")";
            return nullptr;
        }
        if (!box->type || !box->type->fromObject) {
            err = "calling " + name + " on an object of no declared type";
            return nullptr;
        }
        self = box->type->fromObject(o);
        break;
    }
    case Category::Record:
        self = box->record.get();
        break;
    default:
        self = box->ValuePtr();
        break;
    }
    void* cast = box->type ? box->type->Cast(self, owner) : nullptr;
    if (!cast) err = owner.name + " expected as self of " + name + ", got " + ScriptTypeName(L, index);
    return cast;
}

// Calls the best overload with the arguments at [first, top]; pushes results and returns their count,
// or -1 with an error message on the stack.
constexpr int kNotNumeric = -2;

// Calls the numeric form with the arguments read; pushes its result (returns the count) or the host's
// error message (returns -1).
template <class D>
[[gnu::always_inline]] inline int CallNumeric(lua_State* L, const Reflect::Overload& o, void* self,
                                              const double* a, const D& display) {
    // The message is kept aside, so the hot path has no string of its own to make and destroy.
    thread_local std::string failure;
    double r = 0;
    bool failed = false;
    try {
        r = o.numeric(self, a);
    } catch (const std::exception& e) {
        failure = display() + ": " + e.what();
        failed = true;
    }
    if (failed) {
        lua_pushlstring(L, failure.data(), failure.size());
        return -1;
    }
    switch (o.result.kind) {
    case Kind::Void:
        return 0;
    case Kind::Bool:
        lua_pushboolean(L, r != 0);
        return 1;
    default:
        lua_pushnumber(L, r);
        return 1;
    }
}

// Numbers and booleans straight through the overload's numeric form; kNotNumeric when an argument is
// anything else, so the general path reports it.
template <class D>
int InvokeNumeric(lua_State* L, const Reflect::Overload& o, void* self, int first, const D& display) {
    double a[kMaxArgs];
    for (std::size_t k = 0; k < o.params.size(); ++k) {
        const Kind kind = o.params[k].type.kind;
        const int i = first + static_cast<int>(k);
        const int lt = lua_type(L, i);
        if (kind == Kind::Bool) {
            if (lt != LUA_TBOOLEAN && lt != LUA_TNIL) return kNotNumeric;
            a[k] = lua_toboolean(L, i) ? 1 : 0;
            continue;
        }
        if (lt != LUA_TNUMBER) return kNotNumeric;
        const double d = lua_tonumber(L, i);
        if (kind == Kind::Int || kind == Kind::UInt || kind == Kind::Enum) {
            const IntRange range = RangeOf(o.params[k].type);
            if (!IsIntegral(d) || d < static_cast<double>(range.lo) || d > static_cast<double>(range.hi))
                return kNotNumeric;
            if (kind == Kind::Enum && o.params[k].type.type->declared &&
                !o.params[k].type.type->FindEnumName(static_cast<std::int64_t>(d)))
                return kNotNumeric;
        }
        a[k] = d;
    }
    return CallNumeric(L, o, self, a, display);
}

std::string Display(const Reflect::MethodInfo& m, const TypeInfo* owner, bool isStatic) {
    if (!owner) return m.name;
    if (m.name.empty()) return owner->name; // constructors
    return owner->name + (isStatic ? "." : ":") + m.name;
}

int Invoke(lua_State* L, const Reflect::MethodInfo& method, const TypeInfo* owner, bool isStatic, int first,
           bool hasSelf) {
    const auto display = [&] { return Display(method, owner, isStatic); };
    BindState* s = GetState(L);
    const int argc = lua_gettop(L) - first + 1;
    const Reflect::Overload* chosen = nullptr;
    int candidates = 0;
    for (const Reflect::Overload& o : method.overloads)
        if (o.inCount == argc) {
            ++candidates;
            chosen = &o;
        }
    if (candidates > 1) {
        int best = -1;
        chosen = nullptr;
        for (const Reflect::Overload& o : method.overloads) {
            if (o.inCount != argc) continue;
            int score = 0;
            std::size_t k = 0;
            for (const Reflect::Param& p : o.params) {
                if (!p.in) continue;
                const int f = Fit(L, s, first + static_cast<int>(k++), p.type);
                if (f < 0) {
                    score = -1;
                    break;
                }
                score += f;
            }
            if (score > best) {
                best = score;
                chosen = &o;
            }
        }
        if (!chosen) {
            std::string kinds;
            for (int i = 0; i < argc; ++i)
                kinds += std::string(i ? ", " : "") + ScriptTypeName(L, first + i);
            return Fail(L, "no overload of " + display() + " takes (" + kinds + ")");
        }
    }
    if (!chosen) {
        std::string counts;
        for (const Reflect::Overload& o : method.overloads)
            counts += std::string(counts.empty() ? "" : " or ") + std::to_string(o.inCount);
        return Fail(L, display() + " takes " + counts + " argument(s), got " + std::to_string(argc));
    }
    if (chosen->inCount > kMaxArgs || chosen->outCount > kMaxArgs)
        return Fail(L, display() + ": too many parameters");

    Arg selfTmp;
    void* self = nullptr;
    const FfiType* selfFfi = nullptr;
    if (hasSelf) {
        std::string err;
        self = SelfOf(L, first - 1, *chosen->owner, "calling", method.name, selfTmp, selfFfi, err);
        if (!self) return Fail(L, err);
    }

    if (chosen->numeric && !selfFfi) {
        const int r = InvokeNumeric(L, *chosen, self, first, display);
        if (r != kNotNumeric) return r;
    }

    Arg args[kMaxArgs];
    void* argPtrs[kMaxArgs + 1];
    int read = 0;
    ReadError err;
    bool ok = true;
    std::size_t k = 0;
    const TypeRef* inType[kMaxArgs];
    for (const Reflect::Param& p : chosen->params) {
        if (!p.in) continue;
        inType[k] = &p.type;
        if (!ReadArg(L, s, first + static_cast<int>(k), p.type, args[k], err)) {
            ok = false;
            err.text = "bad argument #" + std::to_string(k + 1) + " to " + display() + " (" + err.text + ")";
            if (args[k].release) args[k].release(args[k], p.type);
            break;
        }
        argPtrs[k] = args[k].ptr;
        ++k;
        ++read;
    }

    int pushed = 0;
    if (ok) {
        alignas(16) unsigned char ret[kSlotSize];
        Arg outs[kMaxArgs];
        void* outPtrs[kMaxArgs + 1];
        for (int o = 0; o < chosen->outCount; ++o)
            outPtrs[o] = outs[o].buf;
        if ((chosen->result.kind == Kind::Value || chosen->result.kind == Kind::List) &&
            Reflect::ResultSize(chosen->result) > kSlotSize)
            throw std::logic_error(display() + ": result too large");
        bool called = false;
        try {
            chosen->call(self, argPtrs, ret, outPtrs);
            called = true;
        } catch (const std::exception& e) {
            // Only host errors: LuaJIT's own unwinding must pass through untouched.
            err.text = display() + ": " + e.what();
        }
        if (called) {
            if (selfFfi) {
                // A value method may change its receiver: write it back into the script's struct.
                HostToFfi(*selfFfi, self,
                          static_cast<double*>(const_cast<void*>(lua_topointer(L, first - 1))));
                if (!selfFfi->type->trivial) selfFfi->type->destruct(self);
            }
            PushSlot(L, chosen->result, ret, false);
            pushed = chosen->result.kind == Kind::Void ? 0 : 1;
            Reflect::DestroyResult(chosen->result, ret);
            for (int o = 0; o < chosen->outCount; ++o) {
                const TypeRef& ot = chosen->Out(static_cast<std::size_t>(o)).type;
                PushSlot(L, ot, outPtrs[o], false);
                Reflect::DestroyResult(ot, outPtrs[o]);
                ++pushed;
            }
        } else {
            ok = false;
        }
    }
    for (int i = 0; i < read; ++i)
        if (args[i].release) args[i].release(args[i], *inType[i]);
    if (!ok) return Fail(L, err.text);
    return pushed;
}

// Entry points catch everything and raise Lua errors only from here, after the call's C++ frames ended.
template <class F> int GuardCall(lua_State* L, const F& f) {
    int r;
    try {
        r = f();
    } catch (const std::exception& e) {
        // Host errors only; a Lua error unwinding through here (a foreign exception) passes on.
        lua_pushstring(L, e.what());
        r = -1;
    }
    if (r < 0) return lua_error(L);
    return r;
}

template <int (*F)(lua_State*)> int Guard(lua_State* L) {
    return GuardCall(L, [L] { return F(L); });
}

// What calls of a bound method need, worked out once. Plans depend only on the declarations, which last
// as long as the process, so every VM shares them.
struct MethodPlan {
    const Reflect::MethodInfo* method;
    const TypeInfo* owner;
    bool instance;
    // Static calls, by argument count: the overload taking nothing but numbers and booleans, when it is
    // the only such one for that count and has a numeric form (it declines arguments of other kinds).
    const Reflect::Overload* numeric[kMaxArgs + 1];
    bool floatingOnly[kMaxArgs + 1]; // that overload takes floating-point numbers only
    bool anyNumeric;
};

void PlanNumeric(MethodPlan& plan) {
    // A number never fits a boolean parameter, so beside Float(bool) the one overload of numbers alone is
    // still the one every all-number call picks.
    int simple[kMaxArgs + 1] = {}, numberOnly[kMaxArgs + 1] = {};
    const Reflect::Overload* numbersAlone[kMaxArgs + 1] = {};
    for (const Reflect::Overload& o : plan.method->overloads) {
        if (o.inCount > kMaxArgs || o.outCount != 0) continue;
        bool onlySimple = true, onlyNumbers = true;
        for (const Reflect::Param& p : o.params) {
            onlyNumbers = onlyNumbers && Reflect::IsNumber(p.type.kind);
            onlySimple = onlySimple && (Reflect::IsNumber(p.type.kind) || p.type.kind == Kind::Bool);
        }
        if (!onlySimple) continue;
        ++simple[o.inCount];
        plan.numeric[o.inCount] = &o;
        if (onlyNumbers) {
            ++numberOnly[o.inCount];
            numbersAlone[o.inCount] = &o;
        }
    }
    for (int argc = 0; argc <= kMaxArgs; ++argc) {
        if (simple[argc] != 1) plan.numeric[argc] = numberOnly[argc] == 1 ? numbersAlone[argc] : nullptr;
        if (plan.numeric[argc] && !plan.numeric[argc]->numeric) plan.numeric[argc] = nullptr;
        if (!plan.numeric[argc]) continue;
        plan.anyNumeric = true;
        plan.floatingOnly[argc] = true;
        for (const Reflect::Param& p : plan.numeric[argc]->params)
            plan.floatingOnly[argc] = plan.floatingOnly[argc] && Reflect::IsFloating(p.type.kind);
    }
}

int InvokePlanned(lua_State* L, const MethodPlan& plan) {
    return GuardCall(L, [&] {
        return Invoke(L, *plan.method, plan.owner, !plan.instance, plan.instance ? 2 : 1, plan.instance);
    });
}

int MethodEntry(lua_State* L) {
    return InvokePlanned(L, *static_cast<const MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// The general numeric path, kept out of line so the hot one stays small.
[[gnu::noinline]] int InvokeNumericStatic(lua_State* L, const MethodPlan& plan, const Reflect::Overload& o) {
    return InvokeNumeric(L, o, nullptr, 1, [&] { return Display(*plan.method, plan.owner, true); });
}

// Static methods with a numeric overload: numbers straight through, anything else the general way.
// CallNumeric keeps host errors inside, so this fast path needs no guard of its own.
int NumericStatic(lua_State* L, const MethodPlan& plan) {
    const int argc = lua_gettop(L);
    if (argc <= kMaxArgs && plan.numeric[argc]) {
        const Reflect::Overload& o = *plan.numeric[argc];
        const auto display = [&] { return Display(*plan.method, plan.owner, true); };
        int r = kNotNumeric;
        if (plan.floatingOnly[argc]) {
            // Nothing to check but that each argument is a number.
            double a[kMaxArgs];
            int k = 0;
            for (; k < argc && lua_type(L, k + 1) == LUA_TNUMBER; ++k)
                a[k] = lua_tonumber(L, k + 1);
            if (k == argc) r = CallNumeric(L, o, nullptr, a, display);
        } else {
            r = InvokeNumericStatic(L, plan, o);
        }
        if (r >= 0) return r;
        if (r != kNotNumeric) return lua_error(L);
    }
    return InvokePlanned(L, plan);
}

int NumericStaticEntry(lua_State* L) {
    return NumericStatic(L, *static_cast<const MethodPlan*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// Static methods with a numeric form enter through a C function of their own, which knows its plan without
// reading an upvalue: on the hottest calls that read costs as much as the rest of the binding's work.
constexpr std::size_t kPlanSlots = 256;
const MethodPlan* g_slotPlans[kPlanSlots];
std::size_t g_slotsUsed = 0;

template <std::size_t I> int SlotEntry(lua_State* L) {
    return NumericStatic(L, *g_slotPlans[I]);
}
template <std::size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> SlotEntries(std::index_sequence<I...>) {
    return {&SlotEntry<I>...};
}
constexpr std::array<lua_CFunction, kPlanSlots> kSlotEntries =
    SlotEntries(std::make_index_sequence<kPlanSlots>{});

int ConstructorEntry(lua_State* L) {
    auto* type = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Type(args) passes the class table first; Type.New(args) does not.
    const int first = lua_toboolean(L, lua_upvalueindex(2)) ? 2 : 1;
    return Invoke(L, type->constructors, type, true, first, false);
}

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
        err = p.owner->name + "." + p.name + ": " + e.what();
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
    if (!ReadArg(L, s, valueIndex, p.type, a, err))
        return Fail(L, "bad value for " + p.owner->name + "." + p.name + " (" + err.text + ")");
    std::string failure;
    try {
        p.set(self, a.ptr);
    } catch (const std::exception& e) {
        failure = p.owner->name + "." + p.name + ": " + e.what();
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
        const bool isNull = lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "IsNull") == 0;
        if (!isNull) {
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

std::size_t SetterSlot(const BindState& s, const TypeInfo* type, const void* key) {
    const auto k = reinterpret_cast<std::uintptr_t>(key), t = reinterpret_cast<std::uintptr_t>(type);
    return ((k >> 3) * 0x9E3779B97F4A7C15ull ^ (t >> 3)) & (s.setters.size() - 1);
}

// The setter of `type` for the key at `index`. Keys are told apart by the address of the interned string:
// the names are kept alive for the VM's lifetime (InstallSetters), so no other object can have that
// address, and a key of another kind (nil address or another object's) finds nothing.

const BindState::Setter* FindSetter(lua_State* L, const BindState& s, const TypeInfo* type, int index) {
    if (s.setters.empty()) return nullptr;
    const void* key = lua_topointer(L, index);
    const std::size_t mask = s.setters.size() - 1;
    for (std::size_t i = SetterSlot(s, type, key);; i = (i + 1) & mask) {
        const BindState::Setter& e = s.setters[i];
        if (!e.key) return nullptr;
        if (e.key == key && e.type == type) return &e;
    }
}

void AddSetter(BindState& s, const BindState::Setter& setter) {
    const std::size_t mask = s.setters.size() - 1;
    std::size_t i = SetterSlot(s, setter.type, setter.key);
    while (s.setters[i].key && !(s.setters[i].key == setter.key && s.setters[i].type == setter.type))
        i = (i + 1) & mask;
    s.setters[i] = setter;
}

// __newindex; upvalue 1: setters table (name -> PropertyInfo lightuserdata), upvalue 2: type.
// The common case of `obj.prop = value` on a live object with a number, boolean or FFI value: no slots, no
// repeated checks. Returns false to take the general path.
bool FastObjectSet(lua_State* L, Box* box, const BindState::Setter& setter) {
    const Reflect::PropertyInfo& p = *setter.property;
    Engine::Object* o = box->object.get();
    if (!o) return false;
    void* self = box->type->Cast(box->type->fromObject(o), *p.owner);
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

int InstanceNewIndex(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA) {
        auto* box = static_cast<Box*>(lua_touserdata(L, 1)); // our metatable, so our box
        const BindState::Setter* fast = nullptr;
        if (box->category == Category::Object && box->type) fast = FindSetter(L, *GetState(L), box->type, 2);
        bool done = false;
        std::string failure;
        if (fast) {
            try {
                done = FastObjectSet(L, box, *fast);
            } catch (const std::exception& e) {
                failure = fast->property->owner->name + "." + fast->property->name + ": " + e.what();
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
    std::vector<BindState::Setter> all;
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
            BindState::Setter e{type, nullptr, p, nullptr};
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
    s.setters.assign(size, BindState::Setter{});
    for (const BindState::Setter& e : all)
        AddSetter(s, e);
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
        // Scripts may add their own fields to class tables.
        lua_pop(L, 1);
        lua_rawset(L, 1);
        return 0;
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

void PushMethodClosure(lua_State* L, const Reflect::MethodInfo& m, const TypeInfo& owner, bool instance) {
    struct Planned {
        MethodPlan plan;
        lua_CFunction slotEntry = nullptr;
    };
    // Never destroyed: a VM closed during static destruction may still run a finalizer that calls in.
    static std::mutex& lock = *new std::mutex;
    static auto& plans = *new std::map<std::tuple<const Reflect::MethodInfo*, const TypeInfo*, bool>,
                                       std::unique_ptr<Planned>>;
    const Planned* planned;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto& p = plans[{&m, &owner, instance}];
        if (!p) {
            p = std::make_unique<Planned>(Planned{MethodPlan{&m, &owner, instance, {}, {}, false}});
            if (!instance) PlanNumeric(p->plan);
            if (p->plan.anyNumeric && g_slotsUsed < kPlanSlots) {
                g_slotPlans[g_slotsUsed] = &p->plan;
                p->slotEntry = kSlotEntries[g_slotsUsed++];
            }
        }
        planned = p.get();
    }
    if (planned->slotEntry) {
        lua_pushcfunction(L, planned->slotEntry);
        return;
    }
    lua_pushlightuserdata(L, const_cast<MethodPlan*>(&planned->plan));
    lua_pushcclosure(L, planned->plan.anyNumeric ? &NumericStaticEntry : &MethodEntry, 1);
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
        lua_pushcfunction(L, &IsNullEntry);
        lua_setfield(L, -2, "IsNull");
    }
}

// Fills the instance metatable at the top of the stack.
void FillInstanceMetatable(lua_State* L, const TypeInfo& type) {
    const int mt = lua_gettop(L);
    PushMembers(L, type, false);
    lua_pushvalue(L, -1);
    lua_setfield(L, mt, "__members");
    SetClosure(L, mt, "__index", &Guard<InstanceIndex>, 1);
    PushMembers(L, type, true);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    SetClosure(L, mt, "__newindex", &Guard<InstanceNewIndex>, 2);
    lua_getfield(L, mt, "__members");
    SetClosure(L, mt, "__tostring", &Guard<ToStringEntry>, 1);
    lua_pushcfunction(L, &ConcatEntry);
    lua_setfield(L, mt, "__concat");
    for (int op = 0; op < static_cast<int>(Reflect::Operator::Count); ++op) {
        const Reflect::MethodInfo* m = type.FindOperator(static_cast<Reflect::Operator>(op));
        if (!m) continue;
        const TypeInfo* owner = m->overloads[0].owner;
        lua_pushlightuserdata(L, const_cast<Reflect::MethodInfo*>(m));
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(owner));
        SetClosure(L, mt, kOperatorEvents[op], &Guard<OperatorEntry>, 2);
    }
    if (type.category != Category::Value || !type.FindOperator(Reflect::Operator::Eq)) {
        lua_pushcfunction(L, &BoxEq);
        lua_setfield(L, mt, "__eq");
    }
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, mt, "__gc");
    lua_pushstring(L, type.name.c_str());
    lua_setfield(L, mt, "__name");
    // Scripts cannot reach the metamethods and call them with foreign values.
    lua_pushboolean(L, 0);
    lua_setfield(L, mt, "__metatable");
}

bool FfiEligible(const TypeInfo& type) {
    if (type.category != Category::Value || !type.construct || !type.copy || type.base) return false;
    if (type.properties.empty()) return false;
    int fields = 0;
    for (const auto& p : type.properties) {
        // Only plain numeric fields; computed properties go through the getters.
        if (p->readOnly) continue;
        if (!(Reflect::IsNumber(p->type.kind) && p->type.kind != Kind::Int64 && p->type.kind != Kind::UInt64))
            return false;
        ++fields;
    }
    return fields > 0;
}

std::string CName(const TypeInfo& type) {
    std::string n = "tank_" + type.fullName;
    for (char& c : n)
        if (c == '.') c = '_';
    return n;
}

void RunLua(lua_State* L, const std::string& code, int results) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=binding") || lua_pcall(L, 0, results, 0)) {
        std::string err = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw std::logic_error("binding set-up failed: " + err);
    }
}

// Lua code for component-wise arithmetic of a value type, so the JIT keeps the maths in registers.
std::string ComponentwiseOps(const FfiType& f) {
    std::string fieldsAdd, fieldsSub, fieldsMulN, fieldsNMul, fieldsDiv, fieldsUnm;
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        const std::string& n = f.fields[i]->name;
        const char* sep = i ? ", " : "";
        fieldsAdd += sep + ("a." + n + " + b." + n);
        fieldsSub += sep + ("a." + n + " - b." + n);
        fieldsMulN += sep + ("a." + n + " * b");
        fieldsNMul += sep + ("a * b." + n);
        fieldsDiv += sep + ("a." + n + " / b");
        fieldsUnm += sep + ("-a." + n);
    }
    return "local ct, mt, slow = ...\n"
           "mt.__add = function(a, b) return ct(" +
           fieldsAdd +
           ") end\n"
           "mt.__sub = function(a, b) return ct(" +
           fieldsSub +
           ") end\n"
           "local slowMul, slowDiv = slow.__mul, slow.__div\n"
           "mt.__mul = function(a, b)\n"
           "  if type(b) == 'number' then return ct(" +
           fieldsMulN +
           ") end\n"
           "  if type(a) == 'number' then return ct(" +
           fieldsNMul +
           ") end\n"
           "  return slowMul(a, b)\n"
           "end\n"
           "mt.__div = function(a, b)\n"
           "  if type(b) == 'number' then return ct(" +
           fieldsDiv +
           ") end\n"
           "  return slowDiv(a, b)\n"
           "end\n"
           "mt.__unm = function(a) return ct(" +
           fieldsUnm + ") end\n";
}

int NotSupported(lua_State* L) {
    return luaL_error(L, "operator not supported for these operands");
}

void InstallFfiType(lua_State* L, BindState* s, const TypeInfo& type) {
    FfiType f;
    f.type = &type;
    std::string decl = "typedef struct { ";
    for (const auto& p : type.properties) {
        if (p->readOnly) continue;
        f.fields.push_back(p.get());
        decl += "double " + p->name + "; ";
    }
    decl += "} " + CName(type) + ";";
    f.allFloats = true;
    for (const Reflect::PropertyInfo* p : f.fields) {
        f.allFloats = f.allFloats && p->type.kind == Kind::Float && p->fieldOffset >= 0;
        f.offsets.push_back(p->fieldOffset);
    }
    // ffi.cdef, then ffi.typeof -> ctype, tonumber(ctype) -> id
    RunLua(L,
           "local ffi = require('ffi') ffi.cdef([[" + decl + "]]) local ct = ffi.typeof('" + CName(type) +
               "') return ct, tonumber(ct)",
           2);
    f.ctypeId = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    const int ct = lua_gettop(L);

    lua_newtable(L); // metatable
    const int mt = lua_gettop(L);
    FillInstanceMetatable(L, type);
    lua_pushnil(L);
    lua_setfield(L, mt, "__gc");
    lua_pushnil(L);
    lua_setfield(L, mt, "__name");
    if (type.componentwise) {
        // Component-wise operators in Lua; others fall back to the declared ones.
        lua_newtable(L);
        const int slow = lua_gettop(L);
        for (const char* ev : {"__mul", "__div"}) {
            lua_getfield(L, mt, ev);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lua_pushcfunction(L, &NotSupported);
            }
            lua_setfield(L, slow, ev);
        }
        const std::string code = ComponentwiseOps(f);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=binding"))
            throw std::logic_error(lua_tostring(L, -1));
        lua_pushvalue(L, ct);
        lua_pushvalue(L, mt);
        lua_pushvalue(L, slow);
        if (lua_pcall(L, 3, 0, 0)) throw std::logic_error(lua_tostring(L, -1));
        lua_pop(L, 1); // slow
    }
    // ffi.metatype(ct, mt)
    RunLua(L, "return require('ffi').metatype", 1);
    lua_pushvalue(L, ct);
    lua_pushvalue(L, mt);
    if (lua_pcall(L, 2, 1, 0)) throw std::logic_error(lua_tostring(L, -1));
    f.ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2); // mt, ct
    auto [it, fresh] = s->ffi.emplace(&type, std::move(f));
    if (s->byCtype.size() <= it->second.ctypeId) s->byCtype.resize(it->second.ctypeId + 1u, nullptr);
    s->byCtype[it->second.ctypeId] = &it->second;
    (void)fresh;
}

int BindStateGc(lua_State* L) {
    g_lastL = nullptr;
    g_lastState = nullptr;
    static_cast<BindState*>(lua_touserdata(L, 1))->~BindState();
    return 0;
}

void InstallInt64(lua_State* L, BindState* s) {
    RunLua(L,
           "local ffi = require('ffi') local i, u = ffi.typeof('int64_t'), ffi.typeof('uint64_t') "
           "return i, tonumber(i), u, tonumber(u), function(x) return tonumber(ffi.typeof(x)) end",
           5);
    s->ctypeIdFn = luaL_ref(L, LUA_REGISTRYINDEX);
    s->uint64Id = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    s->uint64Ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    s->int64Id = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    s->int64Ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    // Check the header shortcut against LuaJIT's own answer before trusting it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, s->int64Ctor);
    lua_call(L, 0, 1);
    s->headerShortcut = HeaderCtypeId(lua_topointer(L, -1)) == s->int64Id;
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s->uint64Ctor);
    lua_call(L, 0, 1);
    s->headerShortcut = s->headerShortcut && HeaderCtypeId(lua_topointer(L, -1)) == s->uint64Id;
    lua_pop(L, 1);
}

// Sets `table[path]` creating intermediate tables ("Engine.UI" -> Engine.UI).
void PushNamespace(lua_State* L, const std::string& space) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < space.size()) {
        std::size_t dot = space.find('.', start);
        if (dot == std::string::npos) dot = space.size();
        const std::string part = space.substr(start, dot - start);
        lua_getfield(L, -1, part.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

void InstallClassTable(lua_State* L, const TypeInfo& type,
                       std::unordered_map<std::string, const TypeInfo*>& globals) {
    lua_newtable(L);
    const int cls = lua_gettop(L);
    // Type.Method(obj, ...) reaches instance methods too; a static of the same name wins.
    for (const TypeInfo* t = &type; t; t = t->base)
        for (const auto& m : t->methods) {
            lua_getfield(L, cls, m->name.c_str());
            const bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) continue;
            PushMethodClosure(L, *m, *t, true);
            lua_setfield(L, cls, m->name.c_str());
        }
    // Statics of base types too (GameObject.Destroy is Object.Destroy); a derived type's name hides its
    // base's, so the bases go first.
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = &type; t; t = t->base)
        chain.push_back(t);
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
        for (const auto& m : (*t)->staticMethods) {
            PushMethodClosure(L, *m, **t, false);
            lua_setfield(L, cls, m->name.c_str());
        }
    for (const Reflect::EnumValue& v : type.enumValues) {
        lua_pushnumber(L, static_cast<double>(v.value));
        lua_setfield(L, cls, v.name.c_str());
    }
    lua_newtable(L); // class metatable
    const int cmt = lua_gettop(L);
    lua_newtable(L);
    for (const TypeInfo* t = &type; t; t = t->base)
        for (const auto& p : t->staticProperties) {
            lua_getfield(L, -1, p->name.c_str());
            const bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) continue;
            lua_pushlightuserdata(L, p.get());
            lua_setfield(L, -2, p->name.c_str());
        }
    lua_pushvalue(L, -1);
    SetClosure(L, cmt, "__index", &Guard<StaticIndex>, 1);
    SetClosure(L, cmt, "__newindex", &Guard<StaticNewIndex>, 1);
    if (!type.constructors.overloads.empty()) {
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
        lua_pushboolean(L, 0);
        SetClosure(L, cls, "New", &Guard<ConstructorEntry>, 2);
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
        lua_pushboolean(L, 1);
        SetClosure(L, cmt, "__call", &Guard<ConstructorEntry>, 2);
    }
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_setfield(L, cmt, "__typeinfo");
    lua_setmetatable(L, cls);
    lua_pushlightuserdata(L, &kClassesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushvalue(L, cls);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    // The full path always; the plain global name unless a host type of that name already holds it.
    if (!type.space.empty()) {
        PushNamespace(L, type.space);
        lua_pushvalue(L, cls);
        lua_setfield(L, -2, type.name.c_str());
        lua_pop(L, 1);
    }
    auto it = globals.find(type.name);
    const bool engineType = type.space.rfind("Engine", 0) == 0;
    if (it == globals.end() || (it->second->space.rfind("Engine", 0) == 0 && !engineType)) {
        globals[type.name] = &type;
        lua_pushvalue(L, cls);
        lua_setglobal(L, type.name.c_str());
    }
    lua_pop(L, 1);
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

// __index; upvalue 1: list methods, upvalue 2: array methods (name -> function).
int ListIndex(lua_State* L) {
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
    PushElement(L, *box->ops, c.list, c.index);
    return 1;
}

int ListNewIndex(lua_State* L) {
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
    PushElement(L, *c.box->ops, c.list, static_cast<std::size_t>(next));
    return 2;
}

int ListPairs(lua_State* L) {
    lua_pushcfunction(L, &Guard<ListNext>);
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
        {"__gc", &ListGc},        {"__pairs", pairs},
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
    };
    static const Method methods[] = {
        {"Add", &Guard<ListAdd>, true},           {"Insert", &Guard<ListInsert>, true},
        {"RemoveAt", &Guard<ListRemoveAt>, true}, {"Remove", &Guard<ListRemove>, true},
        {"Clear", &Guard<ListClear>, true},       {"Contains", &Guard<ListContains>, false},
        {"IndexOf", &Guard<ListIndexOf>, false},
    };
    lua_pushlightuserdata(L, &kListMetatableKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_newtable(L);
    for (const Method& m : methods) {
        lua_pushcfunction(L, m.f);
        lua_setfield(L, -3, m.name);
        if (m.resizes) continue;
        lua_pushcfunction(L, m.f);
        lua_setfield(L, -2, m.name);
    }
    SetClosure(L, -1, "__index", &Guard<ListIndex>, 2);
    FinishViewMetatable(L, &Guard<ListNewIndex>, &Guard<ListLen>, &Guard<ListToString>, &ListPairs);
}

// ---- host maps seen by scripts ----

// One operation on the map view at 1, with its key and value arguments (released when it ends).
struct MapCall {
    MapCall() = default;
    MapCall(const MapCall&) = delete;
    MapCall& operator=(const MapCall&) = delete;
    ~MapCall() {
        if (keyRead && key.release) key.release(key, box->map->key);
        if (valueRead && value.release) value.release(value, box->map->value);
    }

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
    if (Reflect::ResultSize(t) > kSlotSize) throw std::logic_error("map value too large to read");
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
    if (lua_type(L, 2) == LUA_TSTRING) {
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(1));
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
    lua_insert(L, -2);
    return 2;
}

int MapContainsKey(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "ContainsKey", false) || !c.Key(L, 2)) return Fail(L, c.err);
    lua_pushboolean(L, PushMapValue(L, c));
    return 1;
}

int MapSet(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "writing an entry", true) || !c.Key(L, 2) || !c.Value(L, 3)) return Fail(L, c.err);
    c.box->map->set(c.map, c.key.ptr, c.value.ptr);
    return 0;
}

// Add(key, value): an error when the key is there already.
int MapAdd(lua_State* L) {
    MapCall c;
    if (!c.Begin(L, "Add", true) || !c.Key(L, 2) || !c.Value(L, 3)) return Fail(L, c.err);
    if (PushMapValue(L, c)) {
        lua_pushvalue(L, 2);
        const char* key = lua_tostring(L, -1);
        return Fail(L, std::string("key ") + (key ? key : ScriptTypeName(L, 2)) + " is already in " +
                           ListWhat(*c.box));
    }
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
    const bool first = lua_isnil(L, 2);
    if (!first && !c.Key(L, 2)) return Fail(L, c.err);
    const Reflect::MapOps& ops = *c.box->map;
    alignas(16) unsigned char keySlot[kSlotSize];
    alignas(16) unsigned char valueSlot[kSlotSize];
    if (Reflect::ResultSize(ops.key) > kSlotSize || Reflect::ResultSize(ops.value) > kSlotSize)
        throw std::logic_error("map entry too large to read");
    if (!ops.next(c.map, first ? nullptr : c.key.ptr, keySlot, valueSlot)) return 0;
    PushSlot(L, ops.key, keySlot, false);
    PushSlot(L, ops.value, valueSlot, false);
    Reflect::DestroyResult(ops.key, keySlot);
    Reflect::DestroyResult(ops.value, valueSlot);
    return 2;
}

int MapPairs(lua_State* L) {
    lua_pushcfunction(L, &Guard<MapNext>);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

void InstallMapMetatable(lua_State* L) {
    static const luaL_Reg methods[] = {
        {"Get", &Guard<MapGet>},       {"Set", &Guard<MapSet>},
        {"Add", &Guard<MapAdd>},       {"TryGetValue", &Guard<MapTryGetValue>},
        {"Remove", &Guard<MapRemove>}, {"ContainsKey", &Guard<MapContainsKey>},
        {"Clear", &Guard<MapClear>},
    };
    lua_pushlightuserdata(L, &kMapMetatableKey);
    lua_newtable(L);
    lua_newtable(L);
    for (const luaL_Reg& m : methods) {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
    }
    SetClosure(L, -1, "__index", &Guard<MapIndex>, 1);
    FinishViewMetatable(L, &Guard<MapSet>, &Guard<MapLen>, &Guard<MapToString>, &MapPairs);
}

int GetFieldProtected(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

} // namespace

void PushObject(lua_State* L, Engine::Object* object) {
    if (!object || !object->controlBlock() || !object->controlBlock()->object) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, &kObjectCacheKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, object->controlBlock());
    lua_rawget(L, -2);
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
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void PushResult(lua_State* L, const TypeRef& type, void* slot) {
    PushSlot(L, type, slot, false);
}
void PushArgument(lua_State* L, const TypeRef& type, void* arg) {
    PushSlot(L, type, arg, true);
}

bool ReadResult(lua_State* L, int index, const TypeRef& t, void* slot) {
    index = index < 0 ? lua_gettop(L) + index + 1 : index;
    BindState* s = GetState(L);
    // Script results convert loosely: truthiness for booleans, integer conversion for integers.
    switch (t.kind) {
    case Kind::Void:
        return true;
    case Kind::Bool:
        *static_cast<bool*>(slot) = lua_toboolean(L, index) != 0;
        return true;
    case Kind::Int:
    case Kind::UInt:
    case Kind::Enum:
    case Kind::Int64:
    case Kind::UInt64: {
        if (lua_type(L, index) == LUA_TNUMBER) {
            const double d = lua_tonumber(L, index);
            *static_cast<std::int64_t*>(slot) = std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
            return true;
        }
        std::int64_t v = 0;
        if (lua_isnil(L, index) || ToInt64(L, index, v)) {
            *static_cast<std::int64_t*>(slot) = v;
            return true;
        }
        break;
    }
    case Kind::Float:
    case Kind::Double:
        if (lua_type(L, index) == LUA_TNUMBER || lua_isnil(L, index)) {
            *static_cast<double*>(slot) = lua_tonumber(L, index);
            return true;
        }
        break;
    case Kind::List:
        lua_pushliteral(L, "scripts cannot hand back lists");
        return false;
    default: {
        Arg a;
        ReadError err;
        TypeRef loose = t;
        loose.nullable = true;
        if (!ReadArg(L, s, index, loose, a, err)) {
            if (a.release) a.release(a, loose);
            lua_pushstring(L, err.text.c_str());
            return false;
        }
        // Argument layout -> result layout.
        switch (t.kind) {
        case Kind::String:
        case Kind::Bytes: {
            const std::string_view view = *reinterpret_cast<std::string_view*>(a.buf);
            if (t.optional)
                new (slot) std::optional<std::string>(
                    view.data() ? std::optional<std::string>(std::string(view)) : std::nullopt);
            else
                new (slot) std::string(view);
            break;
        }
        case Kind::Any:
            new (slot) Reflect::Any(std::move(*std::launder(reinterpret_cast<Reflect::Any*>(a.buf))));
            break;
        case Kind::Table:
            new (slot) std::shared_ptr<Reflect::ScriptTable>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<Reflect::ScriptTable>*>(a.buf))));
            break;
        case Kind::Object:
            *static_cast<Engine::Object**>(slot) = static_cast<Engine::Object*>(a.ptr);
            break;
        case Kind::Value:
            t.type->copy(slot, a.ptr);
            break;
        case Kind::Record:
            new (slot) std::shared_ptr<void>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<void>*>(a.buf))));
            break;
        case Kind::Function:
            new (slot) std::shared_ptr<Reflect::ScriptFunction>(
                std::move(*std::launder(reinterpret_cast<std::shared_ptr<Reflect::ScriptFunction>*>(a.buf))));
            break;
        default:
            break;
        }
        if (a.release) a.release(a, loose);
        return true;
    }
    }
    lua_pushfstring(L, "%s expected, got %s", TypeRefName(t), ScriptTypeName(L, index));
    return false;
}

void PushInt64(lua_State* L, std::int64_t value) {
    constexpr std::int64_t limit = std::int64_t(1) << 53;
    if (value >= -limit && value <= limit)
        lua_pushnumber(L, static_cast<double>(value));
    else
        PushBoxed(L, false, &value);
}

bool ToInt64(lua_State* L, int index, std::int64_t& out) {
    ReadError err;
    return ReadInteger(L, GetState(L), index, TypeRef{Kind::Int64}, out, err);
}

void InstallTypes(lua_State* L) {
    void* mem = lua_newuserdata(L, sizeof(BindState));
    auto* s = new (mem) BindState();
    s->loans.reserve(64); // calls nest only so deep; lending stays off the heap
    lua_newtable(L);
    lua_pushcfunction(L, &BindStateGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &kStateKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Keep the state alive for the VM's lifetime.
    lua_setfield(L, LUA_REGISTRYINDEX, "tank.bind");

    lua_pushlightuserdata(L, &kObjectCacheKey);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kGetFieldKey);
    lua_pushcfunction(L, &GetFieldProtected);
    lua_rawset(L, LUA_REGISTRYINDEX);

    InstallInt64(L, s);

    // Metatables first, so that pushing any type during set-up finds its metatable.
    lua_pushlightuserdata(L, &kMetatablesKey);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    const std::vector<const TypeInfo*> types = Reflect::Registry::All();
    lua_pushlightuserdata(L, &kMetatablesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int metatables = lua_gettop(L);
    for (const TypeInfo* type : types) {
        if (type->category == Category::Enum || type->category == Category::Static) continue;
        if (FfiEligible(*type)) {
            InstallFfiType(L, s, *type);
            continue;
        }
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
        lua_newtable(L);
        FillInstanceMetatable(L, *type);
        lua_rawset(L, metatables);
    }
    // Objects of no declared type still answer IsNull.
    lua_pushlightuserdata(L, nullptr);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, &IsNullEntry);
    lua_setfield(L, -2, "IsNull");
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxEq);
    lua_setfield(L, -2, "__eq");
    lua_rawset(L, metatables);
    lua_pop(L, 1);

    lua_pushlightuserdata(L, &kClassesKey);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    std::unordered_map<std::string, const TypeInfo*> globals;
    for (const TypeInfo* type : types)
        InstallClassTable(L, *type, globals);

    lua_pushcfunction(L, &IsNullEntry);
    lua_setglobal(L, "IsNull");
    InstallSetters(L, *s, types);

    // Host lists: the view's metatable, and pairs that honours __pairs (LuaJIT's own does not).
    InstallListMetatable(L);
    InstallMapMetatable(L);
    RunLua(L,
           "local rawpairs, getmt = pairs, debug.getmetatable\n"
           "pairs = function(t) local mt = getmt(t) local p = type(mt) == 'table' and rawget(mt, '__pairs')\n"
           "  if p then return p(t) end return rawpairs(t) end",
           0);

    lua_pushlightuserdata(L, &kWrapCoroutineKey);
    RunLua(L,
           "local resume, status = coroutine.resume, coroutine.status\n"
           "return function(co) return { MoveNext = function(self)\n"
           "  local ok, value = resume(co)\n"
           "  if not ok then error(value, 0) end\n"
           "  self.Current = value\n"
           "  return status(co) ~= 'dead'\n"
           "end } end",
           1);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// ---- script values held by the host ----

namespace {

// Lists lent to a script call stay readable until the call returns: each call opens a scope, and the
// loans made inside it end with it (nested calls form a stack).
class ListLoans {
public:
    explicit ListLoans(lua_State* L) : _s(GetState(L)), _mark(_s->loans.size()) { ++_s->loanScopes; }
    ~ListLoans() {
        _s->loans.resize(_mark);
        --_s->loanScopes;
    }
    ListLoans(const ListLoans&) = delete;
    ListLoans& operator=(const ListLoans&) = delete;

private:
    BindState* _s;
    std::size_t _mark;
};

class LuaFunction final : public Reflect::ScriptFunction {
public:
    LuaFunction(lua_State* L, std::shared_ptr<VMLink> link) : ref(L, std::move(link)) {}
    void Invoke(const Reflect::FunctionSig& sig, void* const* args, void* ret) override {
        ENGINE_ASSERT_MAIN_THREAD();
        lua_State* L = ref.state();
        if (!L) throw ScriptError("the script VM was stopped", "");
        const ListLoans loans(L);
        const int base = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.link()->handler);
        ref.Push();
        for (std::size_t i = 0; i < sig.params.size(); ++i)
            PushArgument(L, sig.params[i], args[i]);
        const bool wants = sig.result.kind != Kind::Void;
        if (lua_pcall(L, static_cast<int>(sig.params.size()), wants ? 1 : 0, base + 1)) {
            ScriptError e = PopError(L);
            lua_settop(L, base);
            throw e;
        }
        if (wants && !ReadResult(L, -1, sig.result, ret)) {
            std::string err = lua_tostring(L, -1);
            lua_settop(L, base);
            throw ScriptError("bad result from a script function (" + err + ")", "");
        }
        lua_settop(L, base);
    }
    LuaRef ref;
};

class LuaTable final : public Reflect::ScriptTable {
public:
    LuaTable(lua_State* L, std::shared_ptr<VMLink> link) : ref(L, std::move(link)) {}

    // Pushes handler, table and the looked-up field; returns the base to restore and sets `type` to the
    // field's type. Called on every adapter call: it uses registry references only, and the key as it is
    // interned.
    int Lookup(lua_State* L, std::string_view name, int& type) {
        const int base = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.link()->handler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref());
        lua_pushlstring(L, name.data(), name.size());
        // A value present in the table itself is what an indexing would give; only a miss can reach an
        // __index hook, and that lookup runs protected.
        lua_rawget(L, base + 2);
        type = lua_type(L, -1);
        if (type != LUA_TNIL || !lua_getmetatable(L, base + 2)) return base;
        lua_pop(L, 2);
        lua_pushlightuserdata(L, &kGetFieldKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushvalue(L, base + 2);
        lua_pushlstring(L, name.data(), name.size());
        if (lua_pcall(L, 2, 1, base + 1)) {
            ScriptError e = PopError(L);
            lua_settop(L, base);
            throw e;
        }
        type = lua_type(L, -1);
        return base;
    }

    void Call(std::string_view name, const Reflect::FunctionSig& sig, void* const* args, void* ret) override {
        ENGINE_ASSERT_MAIN_THREAD();
        lua_State* L = ref.state();
        if (!L) throw ScriptError("the script VM was stopped", "");
        const ListLoans loans(L);
        int type;
        const int base = Lookup(L, name, type);
        if (type != LUA_TFUNCTION) {
            lua_settop(L, base);
            throw ScriptError("no such function " + std::string(name), "");
        }
        lua_pushvalue(L, base + 2);
        const std::size_t n = sig.params.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Numbers, the per-frame case, without the general conversion.
            if (Reflect::IsFloating(sig.params[i].kind))
                lua_pushnumber(L, *static_cast<const double*>(args[i]));
            else
                PushArgument(L, sig.params[i], args[i]);
        }
        const bool wants = sig.result.kind != Kind::Void;
        if (lua_pcall(L, static_cast<int>(n) + 1, wants ? 1 : 0, base + 1)) {
            ScriptError e = PopError(L);
            lua_settop(L, base);
            throw e;
        }
        if (wants && !ReadResult(L, -1, sig.result, ret)) {
            std::string err = lua_tostring(L, -1);
            lua_settop(L, base);
            throw ScriptError("bad result from " + std::string(name) + " (" + err + ")", "");
        }
        lua_settop(L, base);
    }

    bool Read(std::string_view name, const Reflect::TypeRef& type, void* slot) override {
        lua_State* L = ref.state();
        if (!L) throw ScriptError("the script VM was stopped", "");
        int found;
        const int base = Lookup(L, name, found);
        const bool ok = found != LUA_TNIL && ReadResult(L, -1, type, slot);
        lua_settop(L, base);
        return ok;
    }

    bool ReadBool(std::string_view name) override {
        lua_State* L = ref.state();
        if (!L) throw ScriptError("the script VM was stopped", "");
        int found;
        const int base = Lookup(L, name, found);
        const bool v = lua_toboolean(L, -1) != 0;
        lua_settop(L, base);
        return v;
    }

    LuaRef ref;
};

} // namespace

bool PushScriptFunctionImpl(lua_State* L, Reflect::ScriptFunction& fn) {
    auto* lf = dynamic_cast<LuaFunction*>(&fn);
    if (!lf || lf->ref.state() != L) {
        // A coroutine thread shares its main state's registry.
        if (!lf || !lf->ref.valid()) return false;
    }
    return lf->ref.Push();
}

bool PushScriptTableImpl(lua_State* L, const Reflect::ScriptTable& table) {
    const auto* lt = dynamic_cast<const LuaTable*>(&table);
    (void)L;
    return lt && lt->ref.valid() && lt->ref.Push();
}

std::shared_ptr<Reflect::ScriptFunction> MakeFunction(lua_State* L, int index) {
    VM* vm = VM::From(L);
    if (!vm) throw std::logic_error("no VM for this state");
    lua_pushvalue(L, index);
    return std::make_shared<LuaFunction>(L, vm->link());
}

std::shared_ptr<Reflect::ScriptTable> MakeTable(lua_State* L, int index) {
    VM* vm = VM::From(L);
    if (!vm) throw std::logic_error("no VM for this state");
    lua_pushvalue(L, index);
    return std::make_shared<LuaTable>(L, vm->link());
}

} // namespace Engine::Lua
