// Script functions and tables held by the host: the adapters behind callback interfaces and delegates.
#include "engine/lua/LuaBindInternal.h"

#include "engine/core/MainThread.h"
#include "engine/core/StepProfile.h"
#include "engine/loop/Time.h"
#include "engine/lua/LuaVM.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::Lua {
namespace detail {

int GetFieldProtected(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, 1);
    return 1;
}

} // namespace detail

using namespace detail;

// ---- script values held by the host ----

namespace {

// Lists lent to a script call stay readable until the call returns: each call opens a scope, and the
// loans made inside it end with it (nested calls form a stack).
class ListLoans {
public:
    explicit ListLoans(BindState* s) : _s(s), _mark(s->loans.size()) { ++_s->loanScopes; }
    ~ListLoans() {
        // Most calls lend nothing.
        if (_s->loans.size() != _mark) CloseLoans(_s, _mark);
        --_s->loanScopes;
    }
    ListLoans(const ListLoans&) = delete;
    ListLoans& operator=(const ListLoans&) = delete;

private:
    BindState* _s;
    std::size_t _mark;
};

[[noreturn, gnu::noinline]] void VMGone(const char* why) {
    throw ScriptError(why, "");
}

// The state of the VM a host-held script value calls into, with the collector's slice given if this is
// the frame's first call; throws when the VM is stopped or closing.
[[gnu::always_inline]] inline BindState* EnterVM(lua_State* L) {
    ENGINE_ASSERT_MAIN_THREAD();
    if (!L) [[unlikely]]
        VMGone("the script VM was stopped");
    AllocHook* hook = GetHook(L);
    if (!hook) [[unlikely]]
        VMGone("the script VM is closing");
    if (hook->gcFrame != Engine::Time::frameCount()) [[unlikely]]
        CollectorSlice(L);
    return hook->state;
}

// The failed call's error, with the stack back at `base`.
[[noreturn, gnu::noinline]] void RaiseCallError(lua_State* L, int base) {
    ScriptError e = PopError(L);
    lua_settop(L, base);
    throw e;
}

[[gnu::noinline]] void ReadCallResult(lua_State* L, int base, const Reflect::TypeRef& result, void* ret,
                                      std::string_view what) {
    if (!ReadResult(L, -1, result, ret)) {
        std::string err = lua_tostring(L, -1);
        lua_settop(L, base);
        throw ScriptError("bad result from " + std::string(what) + " (" + err + ")", "");
    }
    lua_settop(L, base);
}

// Calls the function below `args` arguments, with the error handler at base + 1, and reads its result into
// `ret`; the stack is back at `base` on every path. `what` names the callee in a bad result's error.
[[gnu::always_inline]] inline void CallAndRead(lua_State* L, int base, int args,
                                               const Reflect::TypeRef& result, void* ret,
                                               std::string_view what) {
    const bool wants = result.kind != Kind::Void;
    int status;
    {
        const VMBoundary intoScript(true);
        status = lua_pcall(L, args, wants ? 1 : 0, base + 1);
    }
    if (status) [[unlikely]]
        RaiseCallError(L, base);
    if (wants)
        ReadCallResult(L, base, result, ret, what);
    else
        lua_settop(L, base);
}

class LuaFunction final : public Reflect::ScriptFunction {
public:
    LuaFunction(lua_State* L, std::shared_ptr<VMLink> link) : ref(L, std::move(link)) {}
    void Invoke(const Reflect::FunctionSig& sig, void* const* args, void* ret) override {
        lua_State* L = ref.state();
        const ListLoans loans(EnterVM(L));
        const int base = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.link()->handler);
        ref.Push();
        for (std::size_t i = 0; i < sig.params.size(); ++i)
            PushArgument(L, sig.params[i], args[i]);
        CallAndRead(L, base, static_cast<int>(sig.params.size()), sig.result, ret, "a script function");
    }
    LuaRef ref;
};

// Method names are short: compared in place rather than through a library call.
inline bool SameName(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

class LuaTable final : public Reflect::ScriptTable {
public:
    LuaTable(lua_State* L, std::shared_ptr<VMLink> link) : ref(L, link), _link(std::move(link)) {}

    // Pushes `name` as a Lua string. An adapter calls a handful of names over and over, so the first few
    // are kept interned in the registry: a reference read instead of hashing the name on every call.
    [[gnu::always_inline]] void PushKey(lua_State* L, std::string_view name) {
        for (std::size_t i = 0; i < _keyCount; ++i)
            if (SameName(_keyNames[i], name)) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, _keyRefs[i]);
                return;
            }
        InternKey(L, name);
    }
    [[gnu::noinline]] void InternKey(lua_State* L, std::string_view name) {
        lua_pushlstring(L, name.data(), name.size());
        if (_keyCount == kKeys) return;
        lua_pushvalue(L, -1);
        _keyNames[_keyCount].assign(name);
        _keys[_keyCount].emplace(L, _link);
        _keyRefs[_keyCount] = _keys[_keyCount]->ref();
        ++_keyCount;
    }

    // Pushes handler, table and the looked-up field; returns the base to restore and sets `type` to the
    // field's type. Called on every adapter call: it uses registry references only, and the key as it is
    // interned.
    [[gnu::always_inline]] int Lookup(lua_State* L, std::string_view name, int& type) {
        const int base = StackTop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.link()->handler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref.ref());
        PushKey(L, name);
        // A value present in the table itself is what an indexing would give; only a miss can reach an
        // __index hook, and that lookup runs protected.
        lua_rawget(L, base + 2);
        type = lua_type(L, -1);
        if (type == LUA_TNIL) [[unlikely]]
            type = LookupIndexed(L, base, name);
        return base;
    }
    // The miss: the table's own indexing (its __index), protected; returns the type of what it gave.
    [[gnu::noinline]] int LookupIndexed(lua_State* L, int base, std::string_view name) {
        if (!lua_getmetatable(L, base + 2)) return LUA_TNIL;
        lua_pop(L, 2);
        lua_pushlightuserdata(L, &kGetFieldKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        lua_pushvalue(L, base + 2);
        PushKey(L, name);
        if (lua_pcall(L, 2, 1, base + 1)) RaiseCallError(L, base);
        return lua_type(L, -1);
    }

    [[noreturn, gnu::noinline]] static void NoSuchFunction(lua_State* L, int base, std::string_view name) {
        lua_settop(L, base);
        throw ScriptError("no such function " + std::string(name), "");
    }

    void Call(std::string_view name, const Reflect::FunctionSig& sig, void* const* args, void* ret) override {
        lua_State* L = ref.state();
        const ListLoans loans(EnterVM(L));
        int type;
        const int base = Lookup(L, name, type);
        if (type != LUA_TFUNCTION) [[unlikely]]
            NoSuchFunction(L, base, name);
        lua_pushvalue(L, base + 2);
        const std::size_t n = sig.params.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Numbers, the per-frame case, without the general conversion.
            if (Reflect::IsFloating(sig.params[i].kind))
                lua_pushnumber(L, *static_cast<const double*>(args[i]));
            else
                PushArgument(L, sig.params[i], args[i]);
        }
        CallAndRead(L, base, static_cast<int>(n) + 1, sig.result, ret, name);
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

private:
    static constexpr std::size_t kKeys = 6;
    std::shared_ptr<VMLink> _link;
    std::array<std::string, kKeys> _keyNames;
    std::array<std::optional<LuaRef>, kKeys> _keys;
    std::array<int, kKeys> _keyRefs{};
    std::size_t _keyCount = 0;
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
