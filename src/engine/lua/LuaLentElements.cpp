// Elements of lent lists of records (a shot's RaycastHit buffer) read in place: `hits[i]` is a light value
// naming the loan and the index, not a copy, so a handler that reads every hit costs the Lua heap nothing.
// Its fields are read from the lent element while the loan is open; afterwards (the call returned, or the
// list's owner was destroyed) every use raises "element i of a lent list of T is no longer valid (...)".
//
// The values live in [2^42, 2^43), clear of the lists' own light values: the element kind (3 bits), the
// index (7 bits) and the low 32 bits of the loan's number. Elements past 127, element types beyond eight
// and values with an FFI form (Vector3) are copied as before.
#include "engine/lua/LuaBindInternal.h"

namespace Engine::Lua {
namespace detail {

namespace {

constexpr std::uintptr_t kElementTag = std::uintptr_t{1} << 42;
constexpr unsigned kIdBits = 32;
constexpr unsigned kKindShift = 39;
constexpr std::size_t kElementKinds = 8;
constexpr std::size_t kIndexLimit = 128;
constexpr std::int8_t kCopied = -1;
constexpr std::int8_t kUnseen = -2;

// The element kind of list kind `kind`, made on its first element read; kCopied when its elements are not
// read in place.
std::int8_t ElementKindOf(lua_State* L, BindState* s, std::size_t kind, const TypeRef& e) {
    LentLists& lent = s->lent;
    std::int8_t& k = lent.elementOf[kind];
    if (k != kUnseen) return k;
    k = kCopied;
    if (e.kind != Kind::Value || !e.type || !lent.kinds[kind]->ops->data || s->ffi.count(e.type) ||
        lent.elements.size() == kElementKinds)
        return k;
    PushMetatable(L, e.type);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return k;
    }
    lua_getfield(L, -1, "__members");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return k;
    }
    const int members = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    lent.elements.push_back({e.type, kind, members});
    k = static_cast<std::int8_t>(lent.elements.size() - 1);
    return k;
}

} // namespace

bool PushElementView(lua_State* L, const void* listValue, const ListBox& box, std::size_t index) {
    std::size_t kind;
    std::uint64_t id;
    if (index >= kIndexLimit || !LentListKind(L, listValue, kind, id)) return false;
    const std::int8_t k = ElementKindOf(L, GetState(L), kind, box.ops->element);
    if (k < 0) return false;
    const auto value = kElementTag | (static_cast<std::uintptr_t>(k) << kKindShift) |
                       (static_cast<std::uintptr_t>(index) << kIdBits) | static_cast<std::uintptr_t>(id);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(value));
    return true;
}

bool ToElement(lua_State* L, int index, ElementRef& out) {
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA) return false;
    const auto v = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index));
    if ((v & ~(kElementTag - 1)) != kElementTag) return false;
    BindState* s = GetState(L);
    if (!s || !s->lent.ring) return false;
    const std::size_t k = (v >> kKindShift) & (kElementKinds - 1);
    if (k >= s->lent.elements.size()) return false;
    out.kind = &s->lent.elements[k];
    out.index = (v >> kIdBits) & (kIndexLimit - 1);
    out.box = LoanRecord(s, out.kind->kind, v & ((std::uint64_t{1} << kIdBits) - 1));
    return true;
}

// "element 3 of a lent list of Engine.RaycastHit".
std::string ElementWhat(const ElementRef& r) {
    return "element " + std::to_string(r.index) + " of a lent " + ListWhat(*r.box);
}

void* ElementPointer(lua_State* L, const ElementRef& r, std::string& err) {
    std::string why;
    void* list = ListOf(L, r.box, why);
    if (!list) {
        // ListOf names the list first; the element takes its place.
        err = ElementWhat(r) + why.substr(ListWhat(*r.box).size());
        return nullptr;
    }
    const std::size_t n = r.box->ops->count(list);
    if (r.index >= n) {
        err = ElementWhat(r) + " is no longer valid (the list has " + ListSize(*r.box, n) + " now)";
        return nullptr;
    }
    return static_cast<char*>(r.box->ops->data(list)) + r.index * r.kind->type->size;
}

// __index of an element view: its type's members, properties read from the lent element.
int ElementIndex(lua_State* L, const ElementRef& r) {
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    std::string err;
    void* element = ElementPointer(L, r, err);
    if (!element) return Fail(L, err + " (reading " + key + ")");
    lua_rawgeti(L, LUA_REGISTRYINDEX, r.kind->members);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TLIGHTUSERDATA) { // a method, or nil for an unknown key
        lua_remove(L, -2);
        return 1;
    }
    const auto* p = static_cast<const Reflect::PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    void* self = r.kind->type->Cast(element, *p->owner);
    if (!self)
        return Fail(L, p->owner->name + " expected as self of " + p->name + ", got " + r.kind->type->name);
    return GetProperty(L, *p, self);
}

int ElementToString(lua_State* L, const ElementRef& r) {
    std::string err;
    const bool valid = ElementPointer(L, r, err) != nullptr;
    const std::string text =
        r.kind->type->name + " (" + ElementWhat(r) + (valid ? ")" : ", no longer valid)");
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

} // namespace detail
} // namespace Engine::Lua
