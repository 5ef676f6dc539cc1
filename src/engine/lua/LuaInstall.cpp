// Binding every declared type into a fresh state.
#include "engine/lua/LuaBindInternal.h"

#include <stdexcept>

namespace Engine::Lua {
namespace detail {

// Installed by InstallTypes as the VM's allocator. It adds up growth while the collector waits,
// then hands the request on unchanged. Shrinking and freeing subtract nothing, so grown measures
// bytes asked for since the last Wait, not the net change in heap size.
void* BindAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* hook = static_cast<AllocHook*>(ud);
    if (hook->waiting && nsize > osize) {
        // Only the increase counts: a block resized from 100 to 160 bytes adds 60.
        hook->grown += nsize - osize;
        // Only the collector's threshold is set here: nothing is allocated or collected inside the allocator.
        if (hook->grown > hook->limit) {
            // Clearing the flag makes this happen once per wait, and it also tells CollectorTick
            // to leave the collector running. The next Wait sets it again.
            hook->waiting = false;
            lua_gc(hook->mainL, LUA_GCRESTART, 0);
        }
    }
    return hook->inner(hook->innerUd, ptr, osize, nsize);
}

// Decides whether a value type can live as an FFI struct of doubles instead of a boxed object. A
// type with two writable floats and a read-only property qualifies with two fields; one writable
// property that is not a number rules the whole type out.
bool FfiEligible(const TypeInfo& type) {
    if (type.category != Category::Value || !type.construct || !type.copy || type.base) return false;
    if (type.properties.empty()) return false;
    int fields = 0;
    for (const auto& p : type.properties) {
        // Only plain numeric fields; computed properties go through the getters.
        if (p->readOnly) continue;
        // InstallFfiType declares each field as a double, which is exact for integers only up to
        // 2^53, so 64-bit integers would lose digits.
        if (!(Reflect::IsNumber(p->type.kind) && p->type.kind != Kind::Int64 && p->type.kind != Kind::UInt64))
            return false;
        ++fields;
    }
    // With nothing but read-only properties the struct would have no fields.
    return fields > 0;
}

// Dots are not allowed in a C identifier: "Engine.UI.Rect" becomes "tank_Engine_UI_Rect". The
// typedef and the later ffi.typeof must both use this name.
std::string CName(const TypeInfo& type) {
    std::string n = "tank_" + type.fullName;
    for (char& c : n)
        if (c == '.') c = '_';
    return n;
}

// Compiles and runs a chunk, leaving exactly the requested number of values on the stack. On
// failure it throws with nothing left behind.
void RunLua(lua_State* L, const std::string& code, int results) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=binding") || lua_pcall(L, 0, results, 0)) {
        // Copied before the pop, because the Lua string may be collected once it is off the stack.
        std::string err = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw std::logic_error("binding set-up failed: " + err);
    }
}

// Lua code for component-wise arithmetic of a value type, so the JIT keeps the maths in registers.
std::string ComponentwiseOps(const FfiType& f) {
    // Each string becomes the argument list of one constructor call. With fields x and y,
    // fieldsAdd ends as "a.x + b.x, a.y + b.y". The order must match the struct's declaration,
    // since the constructor takes its values by position.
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
    // The chunk takes the ctype, its metatable and the table of fallback operators, in that order,
    // and writes its functions straight into the metatable. Multiplication looks for a number on
    // the right, then on the left; division only on the right. Other operands go to the fallback,
    // which is why slow must have both entries filled beforehand.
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

// Fills the fallback slot when the type declares no such operator, so the generated code can call
// it without testing for nil.
int NotSupported(lua_State* L) {
    return Fail(L, "operator not supported for these operands");
}

// Declares the type to the FFI, builds its metatable, binds the two for good and records the
// result by type and by ctype id. It leaves the Lua stack as it found it.
void InstallFfiType(lua_State* L, BindState* s, const TypeInfo& type) {
    FfiType f;
    f.type = &type;
    std::string decl = "typedef struct { ";
    for (const auto& p : type.properties) {
        if (p->readOnly) continue;
        // Fields and struct members are added in the same pass, so the index of a field here is
        // also its position in the struct.
        f.fields.push_back(p.get());
        decl += "double " + p->name + "; ";
    }
    decl += "} " + CName(type) + ";";
    f.allFloats = true;
    for (const Reflect::PropertyInfo* p : f.fields) {
        // One field that is not a float, or that has no direct offset, turns this off for the
        // whole type. Offsets are still recorded for each field, so the two lists stay in step.
        f.allFloats = f.allFloats && p->type.kind == Kind::Float && p->fieldOffset >= 0;
        f.offsets.push_back(p->fieldOffset);
    }
    // ffi.cdef, then ffi.typeof -> ctype, tonumber(ctype) -> id
    RunLua(L,
           "local ffi = require('ffi') ffi.cdef([[" + decl + "]]) local ct = ffi.typeof('" + CName(type) +
               "') return ct, tonumber(ct)",
           2);
    // The id is the upper of the two results; popping it leaves the ctype on top, where its index
    // is taken.
    f.ctypeId = static_cast<std::uint16_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    const int ct = lua_gettop(L);

    lua_newtable(L); // metatable
    const int mt = lua_gettop(L);
    FillInstanceMetatable(L, type);
    // With ffi.metatype, a __gc entry would give each new instance a finalizer. These structs hold
    // only doubles and have nothing to release.
    lua_pushnil(L);
    lua_setfield(L, mt, "__gc");
    lua_pushnil(L);
    lua_setfield(L, mt, "__name");
    if (type.componentwise) {
        // Component-wise operators in Lua; others fall back to the declared ones.
        lua_newtable(L);
        const int slow = lua_gettop(L);
        // The declared operators must be saved before the generated chunk overwrites them in the
        // metatable.
        for (const char* ev : {"__mul", "__div"}) {
            lua_getfield(L, mt, ev);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lua_pushcfunction(L, &Entry<NotSupported>);
            }
            lua_setfield(L, slow, ev);
        }
        const std::string code = ComponentwiseOps(f);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=binding"))
            throw std::logic_error(lua_tostring(L, -1));
        // These three pushes match the chunk's "local ct, mt, slow = ...".
        lua_pushvalue(L, ct);
        lua_pushvalue(L, mt);
        lua_pushvalue(L, slow);
        if (lua_pcall(L, 3, 0, 0)) throw std::logic_error(lua_tostring(L, -1));
        lua_pop(L, 1); // slow
    }
    // ffi.metatype(ct, mt)
    RunLua(L, "return require('ffi').metatype", 1);
    // Done once the operators are in place: LuaJIT allows one metatable per ctype and expects its
    // contents to stay fixed afterwards.
    lua_pushvalue(L, ct);
    lua_pushvalue(L, mt);
    if (lua_pcall(L, 2, 1, 0)) throw std::logic_error(lua_tostring(L, -1));
    // ffi.metatype returns the ctype itself, and calling that creates an instance, so the
    // reference serves as the constructor.
    f.ctor = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2); // mt, ct
    auto [it, fresh] = s->ffi.emplace(&type, std::move(f));
    // The id is used directly as an index: id 200 needs 201 slots, and the gaps stay null. The
    // slot points at the entry inside the map, not at f, which has been moved from, so map entries
    // must keep their address.
    if (s->byCtype.size() <= it->second.ctypeId) s->byCtype.resize(it->second.ctypeId + 1u, nullptr);
    s->byCtype[it->second.ctypeId] = &it->second;
    (void)fresh;
}

// The state goes last among the binding's userdata (the oldest is finalized last); LuaJIT's own allocator
// takes over again, so that closing the VM releases its arena.
int BindStateGc(lua_State* L) {
    auto* s = static_cast<BindState*>(lua_touserdata(L, 1));
    // This has to come before the destructor. The hook's data lies inside the state, and Lua still
    // calls the allocator afterwards, not least to free this userdata.
    lua_setallocf(L, s->alloc.inner, s->alloc.innerUd);
    s->~BindState();
    return 0;
}

// Records the ids and constructors of the two 64-bit integer types, plus a function that gives the
// id of a cdata value.
void InstallInt64(lua_State* L, BindState* s) {
    RunLua(L,
           "local ffi = require('ffi') local i, u = ffi.typeof('int64_t'), ffi.typeof('uint64_t') "
           "return i, tonumber(i), u, tonumber(u), function(x) return tonumber(ffi.typeof(x)) end",
           5);
    // The five results come off the stack in reverse: function, uint64 id, uint64 type, int64 id,
    // int64 type. luaL_ref pops its value, while the numbers need a pop of their own.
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
    // Both types must agree. One mismatch leaves the shortcut off.
    s->headerShortcut = s->headerShortcut && HeaderCtypeId(lua_topointer(L, -1)) == s->uint64Id;
    lua_pop(L, 1);
}

// Sets `table[path]` creating intermediate tables ("Engine.UI" -> Engine.UI).
void PushNamespace(lua_State* L, const std::string& space) {
    // Leaves one table on the stack for the caller to pop; an empty path leaves the globals table.
    // "Engine.UI" takes two rounds, first "Engine", then "UI".
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start < space.size()) {
        std::size_t dot = space.find('.', start);
        if (dot == std::string::npos) dot = space.size();
        const std::string part = space.substr(start, dot - start);
        lua_getfield(L, -1, part.c_str());
        // A value of that name that is not a table is replaced by a new one.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        // Drops the parent, so the stack holds one table however deep the path goes.
        lua_remove(L, -2);
        start = dot + 1;
    }
}

// Builds the table scripts see under the type's name, with methods, statics, enum values and
// constructors, and registers it by type, by full path and perhaps as a plain global. The
// kClassesKey table must already exist in the registry.
void InstallClassTable(lua_State* L, const TypeInfo& type,
                       std::unordered_map<std::string, const TypeInfo*>& globals) {
    lua_newtable(L);
    const int cls = lua_gettop(L);
    // Type.Method(obj, ...) reaches instance methods too; a static of the same name wins.
    for (const TypeInfo* t = &type; t; t = t->base)
        for (const auto& m : t->methods) {
            // The walk goes from the type to its bases, so the first method found under a name is
            // the most derived one and stays.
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
    // For C derived from B derived from A the order is A, B, C, and the last write wins. These
    // writes have no "taken" test, so they also replace instance methods.
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
        for (const auto& m : (*t)->staticMethods) {
            PushMethodClosure(L, *m, **t, false);
            lua_setfield(L, cls, m->name.c_str());
        }
    for (const Reflect::EnumValue& v : type.enumValues) {
        lua_pushnumber(L, static_cast<double>(v.value));
        lua_setfield(L, cls, v.name.c_str());
    }
    // Lua consults __index and __newindex only for names missing from the class table, so static
    // properties go through these closures while methods are found directly.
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
    // Each closure takes one upvalue off the stack, so the property table is pushed twice and both
    // share it.
    lua_pushvalue(L, -1);
    SetClosure(L, cmt, "__index", &Entry<StaticIndex>, 1);
    SetClosure(L, cmt, "__newindex", &Entry<StaticNewIndex>, 1);
    // Type(...) makes Lua pass the class table as an extra first argument, while Type.New(...)
    // does not. The boolean upvalue tells the shared entry which call it is serving.
    if (!type.constructors.overloads.empty()) {
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
        lua_pushboolean(L, 0);
        SetClosure(L, cls, "New", &Entry<ConstructorEntry>, 2);
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
        lua_pushboolean(L, 1);
        SetClosure(L, cmt, "__call", &Entry<ConstructorEntry>, 2);
    }
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_setfield(L, cmt, "__typeinfo");
    lua_setmetatable(L, cls);
    // The key is the bare TypeInfo address, so the type descriptions must outlive the VM.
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
    // The first type of a name takes the global. Only one case displaces it: the holder's
    // namespace starts with "Engine" and the newcomer's does not. Game.Timer thus wins over
    // Engine.Timer in either order, and Engine.Timer stays reachable by its path.
    if (it == globals.end() || (it->second->space.rfind("Engine", 0) == 0 && !engineType)) {
        globals[type.name] = &type;
        lua_pushvalue(L, cls);
        lua_setglobal(L, type.name.c_str());
    }
    lua_pop(L, 1);
}

} // namespace detail

using namespace detail;

// Expects a fresh state and runs once per VM. The order matters: the binding state and allocator
// hook come first, then the registry tables, then the metatables and class tables that are stored
// in them.
void InstallTypes(lua_State* L) {
    void* mem = lua_newuserdata(L, sizeof(BindState));
    // Built inside a Lua userdata, so Lua owns the memory and the __gc below must run the
    // destructor.
    auto* s = new (mem) BindState();
    s->loans.reserve(64); // calls nest only so deep; lending stays off the heap
    s->alloc.state = s;
    s->alloc.mainL = L;
    // The hook needs the previous allocator from its very first call, so this is filled in before
    // the switch.
    s->alloc.inner = lua_getallocf(L, &s->alloc.innerUd);
    lua_setallocf(L, &BindAlloc, &s->alloc);
    if constexpr (sizeof(void*) == 8) {
        // The hook's address is this VM's alone, so finding it where GetState looks proves the layout.
        void* const* g = reinterpret_cast<void* const* const*>(L)[kGlobalWord];
        // Null and alignment are tested before g is read. A mismatch merely leaves the flag unset.
        if (g && reinterpret_cast<std::uintptr_t>(g) % alignof(void*) == 0 && g[1] == &s->alloc &&
            g[0] == reinterpret_cast<void*>(&BindAlloc))
            g_allocWordsChecked.store(true, std::memory_order_relaxed);
        // The stack words, at two depths.
        const auto* words = reinterpret_cast<const char* const*>(L);
        auto fits = [&] {
            // The pointers are to char, so the difference is in bytes: n values on the stack must
            // span n slots.
            return words[kTopWord] - words[kBaseWord] ==
                   static_cast<std::ptrdiff_t>(lua_gettop(L) * kStackSlotBytes);
        };
        bool stackFits = fits();
        // A second depth shows that the words follow the stack, instead of matching once by
        // chance.
        lua_pushnil(L);
        lua_pushnil(L);
        stackFits = stackFits && fits();
        lua_pop(L, 2);
        if (stackFits && fits()) g_stackWordsChecked.store(true, std::memory_order_relaxed);
    }
    lua_newtable(L);
    lua_pushcfunction(L, &Entry<BindStateGc>);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    // The address of a static serves as the registry key, so it cannot collide with string keys or
    // with the integers luaL_ref hands out.
    lua_pushlightuserdata(L, &kStateKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Keep the state alive for the VM's lifetime.
    lua_setfield(L, LUA_REGISTRYINDEX, "tank.bind");

    lua_pushlightuserdata(L, &kObjectCacheKey);
    lua_newtable(L);
    lua_newtable(L);
    // Weak values: the cache does not keep an object alive, and its entry disappears once the
    // object is collected.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    lua_pushlightuserdata(L, &kGetFieldKey);
    lua_pushcfunction(L, &Entry<GetFieldProtected>);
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
        // These have no instances, so they need no instance metatable; they still get a class
        // table below.
        if (type->category == Category::Enum || type->category == Category::Static) continue;
        if (FfiEligible(*type)) {
            InstallFfiType(L, s, *type);
            // An FFI type gets its metatable through ffi.metatype and has no entry in this table.
            continue;
        }
        lua_pushlightuserdata(L, const_cast<TypeInfo*>(type));
        lua_newtable(L);
        FillInstanceMetatable(L, *type);
        lua_rawset(L, metatables);
    }
    // Objects of no declared type still answer IsNull.
    lua_pushlightuserdata(L, nullptr);
    // The first table is the metatable, the second its __index. The null key stands for an object
    // with no declared type.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, &Entry<IsNullEntry>);
    lua_setfield(L, -2, "IsNull");
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &Entry<BoxGc>);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &Entry<BoxEq>);
    lua_setfield(L, -2, "__eq");
    lua_rawset(L, metatables);
    lua_pop(L, 1);

    lua_pushlightuserdata(L, &kClassesKey);
    lua_newtable(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Remembers which type holds each plain global name while the loop runs; InstallClassTable
    // needs the holder's namespace to settle clashes.
    std::unordered_map<std::string, const TypeInfo*> globals;
    for (const TypeInfo* type : types)
        InstallClassTable(L, *type, globals);

    lua_pushcfunction(L, &Entry<IsNullEntry>);
    lua_setglobal(L, "IsNull");
    InstallSetters(L, *s, types);

    // Host lists: the view's metatable, and pairs that honours __pairs (LuaJIT's own does not).
    InstallListMetatable(L);
    InstallMapMetatable(L);
    // debug.getmetatable sees past a __metatable field, and rawget keeps a metatable's own __index
    // from answering for __pairs. Values without the hook go to the original pairs, captured
    // before it is replaced.
    RunLua(L,
           "local rawpairs, getmt = pairs, debug.getmetatable\n"
           "pairs = function(t) local mt = getmt(t) local p = type(mt) == 'table' and rawget(mt, '__pairs')\n"
           "  if p then return p(t) end return rawpairs(t) end",
           0);

    // Pushed before the chunk runs, so that its single result lands right above the key, as the
    // rawset below needs.
    lua_pushlightuserdata(L, &kWrapCoroutineKey);
    // Wraps a coroutine as an enumerator. One that yields 1 and 2 and then ends gives true with
    // Current 1, true with Current 2, then false with Current nil. An error inside is raised again
    // at level 0, which leaves its message unaltered. Calling MoveNext after the end raises an
    // error too, since a dead coroutine cannot be resumed.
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

} // namespace Engine::Lua
