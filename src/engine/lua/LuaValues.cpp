// How host values look to scripts: names in messages, value types as FFI structs of doubles.
#include "engine/lua/LuaBindInternal.h"

#include <cstring>
#include <string_view>

namespace Engine::Lua {
namespace detail {

// Puts `where` in front unless the text already starts with it and a colon; "." and ":" count as
// equal in the comparison. With "Unit.Move", "Unit:Move: no path" is kept as it is, while "no
// path" becomes "Unit.Move: no path".
std::string HostError(const std::string& where, const char* what) {
    const std::string_view text(what);
    bool prefixed = text.size() > where.size() && text[where.size()] == ':';
    for (std::size_t i = 0; prefixed && i < where.size(); ++i) {
        const bool separator = (where[i] == '.' || where[i] == ':') && (text[i] == '.' || text[i] == ':');
        prefixed = separator || text[i] == where[i];
    }
    return prefixed ? std::string(text) : where + ": " + what;
}

// The type a class table stands for (its metatable's __typeinfo), or null.
const TypeInfo* ClassTableType(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE || !lua_getmetatable(L, index)) return nullptr;
    // A metatable without the field gives nil here, which lua_touserdata turns into null.
    lua_getfield(L, -1, "__typeinfo");
    auto* t = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return t;
}

// Host values are tried first, because their bare Lua type would say nothing of the host type
// behind them.
const char* ScriptTypeName(lua_State* L, int index) {
    if (Box* box = ToBox(L, index)) return box->type ? box->type->name.c_str() : "Object";
    if (ElementRef r; ToElement(L, index, r)) return r.kind->type->name.c_str();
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

// A named type wins; otherwise kinds fall together under the word a script knows, so every number
// kind reads "number".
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
    case Kind::Buffer:
        return "table";
    case Kind::Function:
        return "function";
    default:
        return Reflect::IsNumber(t.kind) ? "number" : Reflect::KindName(t.kind);
    }
}

// ---- values <-> FFI structs ----

void HostToFfi(const FfiType& f, void* host, double* out) {
    // When all fields are floats they are copied straight from their offsets, without a getter
    // call for each.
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
            // A double holds integers exactly only up to 2^53: 9007199254740993 arrives as
            // 9007199254740992.
            std::int64_t v = 0;
            p->get(host, &v);
            out[i] = static_cast<double>(v);
        }
    }
}

void FfiToHost(const FfiType& f, const double* in, void* host) {
    // The value has to exist before its fields are written; constructing it also covers fields the
    // struct does not carry.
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
            // Any nonzero number counts as true, 0.5 included.
            bool b = d != 0;
            p->set(host, &b);
        } else {
            // The cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
            auto v = static_cast<std::int64_t>(d);
            p->set(host, &v);
        }
    }
}

// The new struct stays on the stack, which also keeps it alive while it is filled. Its constructor
// runs through an unprotected lua_call, so an error there passes on to the caller. For cdata
// lua_topointer gives the address of the contents, so the doubles are written in place.
void PushFfi(lua_State* L, const FfiType& f, void* host) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.ctor);
    lua_call(L, 0, 1);
    HostToFfi(f, host, static_cast<double*>(const_cast<void*>(lua_topointer(L, -1))));
}

} // namespace detail

} // namespace Engine::Lua
