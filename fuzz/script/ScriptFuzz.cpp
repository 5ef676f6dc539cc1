// Every exported member the client offers scripts, called the way a careless script would: statics,
// constructors, methods on live, destroyed and wrong-type objects, fields read and written, with arguments
// of every kind. Each call must end in a return or a Lua error that carries a message; never a crash, a
// C++ exception crossing the VM, a hang or a standard-library message leaking through unexplained.
#include "../../apps/tankclient/Exec.h"
#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/core/Debug.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/lua/LuaBindInternal.h"
#include "engine/lua/LuaVM.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "script/LuaManager.h"
#include "shell/Managers.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace R = Engine::Reflect;

// Instructions one call may run (scripts it calls back included) before it is stopped with a Lua error.
constexpr int kHookEvery = 1000;
constexpr int kBudgetHooks = 200;
constexpr int kMaxCalls = 32;
constexpr int kPoolSize = 32;

// The input, read byte by byte; an exhausted input reads zeros.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool empty() const { return _at >= _size; }
    std::uint8_t U8() { return _at < _size ? _data[_at++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(U8()) << (8 * i);
        return v;
    }
    std::string Text(std::size_t n) {
        n = std::min(n, _size - std::min(_at, _size));
        std::string s(reinterpret_cast<const char*>(_data + _at), n);
        _at += n;
        return s;
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

enum class MemberKind : std::uint8_t { Constructor, Static, Method, Property, StaticProperty, EnumValue };

struct Member {
    MemberKind kind;
    std::string name;
    const R::Overload* first = nullptr; // the first overload of a function, for its argument count
    bool readOnly = true;
};

struct TypeEntry {
    const R::TypeInfo* type;
    int classRef = LUA_NOREF; // the class table in the VM's registry
    std::vector<Member> members;
    enum class Make : std::uint8_t { None, Component, Construct, Transform } make = Make::None;
};

// Helpers that live in the VM: the pool of values earlier calls returned or callbacks received (lent lists
// among them, kept past their call on purpose), callbacks of each behaviour, and the accessors.
constexpr const char* kPrelude = R"lua(
local F = { pool = {}, n = 0 }
function F.put(v) if v ~= nil then F.n = F.n % 32 + 1 F.pool[F.n] = v end end
function F.get(o, k) return o[k] end
function F.set(o, k, v) o[k] = v end
function F.nothing() end
function F.fail() error("fuzz callback fails") end
function F.spin() while true do end end
function F.stash(...)
  local n = select('#', ...)
  for i = 1, math.min(n, 4) do F.put((select(i, ...))) end
  return (...)
end
local any = setmetatable({}, { __index = function() return F.stash end })
F.any = any
function F.hostile()
  return setmetatable({}, { __index = function() error("fuzz index fails") end,
                            __newindex = function() error("fuzz newindex fails") end,
                            __len = function() error("fuzz len fails") end })
end
function F.deep(n) local t = {} for _ = 1, n do t = { t, x = 1 } end return t end
function F.cyclic() local t = { 1, 2 } t[3] = t t.self = t t.x = t return t end
function F.sequence(n, v) local t = {} for i = 1, n do t[i] = v or i end return t end
function F.enumerator() return { MoveNext = function(self) self.Current = nil return false end } end
function F.thread(dead)
  local co = coroutine.create(function(...) F.stash(...) coroutine.yield(1) return 2 end)
  if dead then coroutine.resume(co) coroutine.resume(co) end
  return co
end
local ffi = require('ffi')
F.i64max = ffi.new('int64_t', 0x7fffffffffffffffLL)
F.i64min = ffi.new('int64_t', -0x7fffffffffffffffLL - 1)
F.u64max = ffi.new('uint64_t', 0xffffffffffffffffULL)
F.long = string.rep('long', 16384)
F.vec = { x = 1, y = 2, z = 3, w = 4 }
function F.make(cls, how) -- 1: a component, 2: a constructor, 3: a transform
  if how == 1 then
    local go = Engine.GameObject('fuzz')
    return go:AddComponent(cls) or go:GetComponent(cls)
  end
  if how == 3 then return Engine.GameObject('fuzz').transform end
  return cls()
end
function F.kill(o)
  local ok, go = pcall(F.get, o, 'gameObject')
  pcall(Engine.Object.DestroyImmediate, o)
  if ok and go and not IsNull(o) then pcall(Engine.Object.DestroyImmediate, go) end
  return o
end
os.exit = function() error("os.exit is disabled here") end
return F
)lua";

// Paths stay inside the scratch folder and requests stay off the network: a leading '/', '..' and any
// scheme other than file:// are defused. Everything else reaches the host as the input spelled it.
std::string Contained(std::string s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '.' && s[i + 1] == '.') s[i + 1] = '_';
    for (std::size_t at = s.find("://"); at != std::string::npos; at = s.find("://", at + 1))
        if (at < 4 || s.compare(at - 4, 4, "file") != 0) s[at] = '_';
    // "file:///x" and "/x" both name an absolute path.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '/' && (i == 0 || s[i - 1] == '/' || s[i - 1] == ':' || s[i - 1] == '\\')) s[i] = '_';
    for (char& c : s)
        if (c == '~' || c == '\\') c = '_';
    return s;
}

// Standard-library messages a host error should never surface as, saying neither what nor where. They
// open the message (a host exception's text is the message); the same words later on are the input's.
bool Unexplained(std::string_view message) {
    static const char* const kLeaks[] = {"C++ exception",
                                         "std::",
                                         "bad_function_call",
                                         "stoi",
                                         "stol",
                                         "stoul",
                                         "stod",
                                         "stof",
                                         "vector::",
                                         "basic_string",
                                         "map::at",
                                         "unordered_map::at",
                                         "bad_optional_access",
                                         "bad_variant_access",
                                         "bad_weak_ptr",
                                         "bitset::",
                                         "array::",
                                         "[json.exception"};
    if (message.empty()) return true;
    for (const char* leak : kLeaks)
        if (message.starts_with(leak)) return true;
    return false;
}

// The working folder LLVMFuzzerInitialize made for this process; removed at exit.
std::filesystem::path g_scratch;

class Harness {
public:
    Harness() {
        const std::filesystem::path scratch = std::filesystem::current_path();
        Engine::ApplicationConfig config;
        config.dataPath = (scratch / "data").string();
        config.persistentDataPath = (scratch / "persistent").string();
        config.temporaryCachePath = (scratch / "cache").string();
        Engine::Application::Configure(config);
        Engine::Debug::SetMinimumLevel(Engine::LogLevel::Error);
        _player = new Engine::Player();
        _screenWidth = Engine::Screen::width();
        _screenHeight = Engine::Screen::height();
        for (const R::TypeInfo* t : R::Registry::All())
            if (t->declared) _types.push_back(TypeEntry{t, LUA_NOREF, {}, TypeEntry::Make::None});
        // By full name, so an input reaches the same type whatever the link order.
        std::sort(_types.begin(), _types.end(),
                  [](const TypeEntry& a, const TypeEntry& b) { return a.type->fullName < b.type->fullName; });
        const R::TypeInfo* component = R::Registry::Find("Engine.Component");
        for (TypeEntry& e : _types) {
            const R::TypeInfo& t = *e.type;
            if (!t.constructors.overloads.empty()) {
                e.members.push_back({MemberKind::Constructor, "New", &t.constructors.overloads.front()});
                e.make = TypeEntry::Make::Construct;
            }
            if (component && t.category == R::Category::Object && t.IsA(*component))
                e.make = t.create ? TypeEntry::Make::Component : TypeEntry::Make::None;
            if (t.fullName == "Engine.Transform") e.make = TypeEntry::Make::Transform;
            for (const auto& m : t.staticMethods)
                e.members.push_back({MemberKind::Static, m->name, &m->overloads.front()});
            for (const auto& m : t.methods)
                e.members.push_back({MemberKind::Method, m->name, &m->overloads.front()});
            for (const auto& p : t.properties)
                e.members.push_back({MemberKind::Property, p->name, nullptr, p->readOnly});
            for (const auto& p : t.staticProperties)
                e.members.push_back({MemberKind::StaticProperty, p->name, nullptr, p->readOnly});
            for (const R::EnumValue& v : t.enumValues)
                e.members.push_back({MemberKind::EnumValue, v.name});
        }
        if (const char* seeds = std::getenv("FUZZ_SCRIPT_SEEDS")) WriteSeeds(seeds);
        if (std::getenv("FUZZ_SCRIPT_LIST")) {
            // Type and member indices, for writing inputs by hand.
            for (std::size_t i = 0; i < _types.size(); ++i) {
                std::fprintf(stderr, "%zu %s\n", i, _types[i].type->fullName.c_str());
                for (std::size_t j = 0; j < _types[i].members.size(); ++j) {
                    const Member& m = _types[i].members[j];
                    const R::PropertyInfo* p =
                        m.kind == MemberKind::Property ? _types[i].type->FindProperty(m.name) : nullptr;
                    std::fprintf(stderr, "  %zu %s %d %d\n", j, m.name.c_str(), static_cast<int>(m.kind),
                                 p ? static_cast<int>(p->type.kind) : -1);
                }
            }
        }
    }

    // Seed inputs: each covers kMaxCalls types in turn, with a member, an object and arguments of varied
    // kinds, so a few files reach every exported type.
    void WriteSeeds(const std::filesystem::path& dir) const {
        static const std::uint8_t kPlainKinds[] = {0,  3,  5,  9,  11, 14, 16, 18,
                                                   21, 22, 25, 26, 31, 34, 35, 37};
        std::filesystem::create_directories(dir);
        for (std::size_t first = 0, file = 0; first < _types.size(); first += kMaxCalls, ++file) {
            std::vector<std::uint8_t> out;
            for (std::size_t i = first; i < std::min(_types.size(), first + kMaxCalls); ++i) {
                const TypeEntry& e = _types[i];
                out.push_back(static_cast<std::uint8_t>(i));
                out.push_back(static_cast<std::uint8_t>(i >> 8));
                const std::size_t pick = e.members.empty() ? 0 : (i * 7 + file) % e.members.size();
                out.push_back(static_cast<std::uint8_t>(pick));
                const std::uint8_t self = static_cast<std::uint8_t>(i % 3); // live, destroyed, wrong type
                out.push_back(static_cast<std::uint8_t>(self | (i % 8 == 7 ? 0x80 : 0)));
                if (e.members.empty()) continue;
                const Member& m = e.members[pick];
                const bool instance = m.kind == MemberKind::Method || m.kind == MemberKind::Property;
                if (instance && self == 2) { // the wrong type: the next one
                    const std::size_t other = (i + 1) % _types.size();
                    out.push_back(static_cast<std::uint8_t>(other));
                    out.push_back(static_cast<std::uint8_t>(other >> 8));
                }
                if (m.kind == MemberKind::Constructor || m.kind == MemberKind::Static ||
                    m.kind == MemberKind::Method) {
                    out.push_back(0); // as many arguments as the first overload takes
                    for (int a = 0; a < m.first->inCount; ++a)
                        out.push_back(kPlainKinds[(i + a + file) % std::size(kPlainKinds)]);
                }
            }
            const std::filesystem::path path = dir / ("types-" + std::to_string(first) + ".bin");
            if (FILE* f = std::fopen(path.string().c_str(), "wb")) {
                std::fwrite(out.data(), 1, out.size(), f);
                std::fclose(f);
            }
        }
    }

    // The VM closes before the leak checker's look at exit, releasing the host objects its scripts held (the
    // scenes stay: statics the player's teardown would use may be gone by then).
    void Close() {
        _link.reset();
        if (Game::Managers::LuaManager) Game::Managers::LuaManager->StopLuaVM();
        std::error_code ignored;
        if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
    }

    // The managers and the VM, rebuilt when a call took them away.
    lua_State* Ready() {
        if (!Game::Managers::LuaManager || !Game::Managers::LuaManager->LuaVM) {
            for (Engine::GameObject* root : std::vector(_player->persistentScene().roots()))
                Engine::Object::DestroyImmediate(root);
            StartManagers(false);
            _kept.clear();
            for (Engine::GameObject* root : _player->persistentScene().roots())
                _kept.emplace_back(root);
        }
        Engine::Lua::VM* vm = Game::Managers::LuaManager->LuaVM.get();
        // The link tells a new VM from an old one that happens to reuse its address.
        if (vm->link() != _link) Bind(vm);
        return _L;
    }

    void Run(Bytes& in) {
        lua_State* L = Ready();
        // The clock and the screen as every input finds them, whatever an earlier one set.
        Engine::Time::SetFixedDeltaTime(0.02f);
        Engine::Time::SetMaximumDeltaTime(1.0f / 3.0f);
        Engine::Time::SetTimeScale(1.0f);
        Engine::Screen::SetResolution(_screenWidth, _screenHeight);
        const int base = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, _prelude);
        _F = lua_gettop(L);
        lua_newtable(L);
        lua_setfield(L, _F, "pool");
        for (int calls = 0; calls < kMaxCalls && !in.empty(); ++calls) {
            const bool frame = Call(in);
            Engine::Application::ClearQuit();
            lua_settop(L, _F);
            if (frame) {
                _hooks = 0;
                _player->RunFrame();
                Engine::Application::ClearQuit();
                // The frame may have replaced the VM this input runs on.
                if (Replaced()) return Retired();
            }
        }
        lua_settop(L, base);
        // What the input built goes, so the next input starts from the same scene.
        for (Engine::GameObject* root : std::vector(_player->activeScene().roots()))
            Engine::Object::DestroyImmediate(root);
        for (Engine::GameObject* root : std::vector(_player->persistentScene().roots()))
            if (std::find(_kept.begin(), _kept.end(), Engine::Ref<Engine::GameObject>(root)) == _kept.end())
                Engine::Object::DestroyImmediate(root);
        for (Engine::Ref<Engine::Object>& made : _made)
            Engine::Object::DestroyImmediate(made.get());
        _made.clear();
        if (Replaced()) return Retired();
        if (++_runs % 64 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
        if (s_trace && _runs % 256 == 0)
            std::fprintf(stderr, "fuzz_script: %u inputs, Lua heap %d KiB, %d roots, %d kept\n", _runs,
                         lua_gc(L, LUA_GCCOUNT, 0), _player->activeScene().rootCount(),
                         _player->persistentScene().rootCount());
    }

private:
    bool Replaced() const {
        return !Game::Managers::LuaManager || !Game::Managers::LuaManager->LuaVM ||
               Game::Managers::LuaManager->LuaVM->link() != _link;
    }

    // A VM let go of while a call ran on it is freed by the end of the next frame: that frame runs now, so
    // no VM is left waiting for one when the process exits.
    void Retired() {
        _hooks = 0;
        _player->RunFrame();
        Engine::Application::ClearQuit();
    }

    void Bind(Engine::Lua::VM* vm) {
        _link = vm->link();
        _L = vm->state();
        lua_State* L = _L;
        // The count hook only fires in the interpreter.
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_sethook(L, &Hook, LUA_MASKCOUNT, kHookEvery);
        if (luaL_loadstring(L, kPrelude) || lua_pcall(L, 0, 1, 0)) {
            std::fprintf(stderr, "fuzz_script: prelude: %s\n", lua_tostring(L, -1));
            std::abort();
        }
        _prelude = luaL_ref(L, LUA_REGISTRYINDEX);
        for (TypeEntry& e : _types) {
            PushClass(L, *e.type);
            e.classRef = lua_istable(L, -1) ? luaL_ref(L, LUA_REGISTRYINDEX) : (lua_pop(L, 1), LUA_NOREF);
        }
    }

    static void PushClass(lua_State* L, const R::TypeInfo& type) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        const std::string path = type.space.empty() ? type.name : type.space + "." + type.name;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t dot = path.find('.', start);
            if (dot == std::string::npos) dot = path.size();
            if (!lua_istable(L, -1)) break;
            lua_getfield(L, -1, path.substr(start, dot - start).c_str());
            lua_remove(L, -2);
            start = dot + 1;
        }
    }

    static void Hook(lua_State* L, lua_Debug*) {
        if (++s_self->_hooks > kBudgetHooks) luaL_error(L, "fuzz: the call ran past its instruction budget");
    }

    void Helper(const char* name) { lua_getfield(_L, _F, name); }

    // Calls F[name](...) with the values on top, keeping one result (nil on an error).
    void HelperCall(const char* name, int args) {
        Helper(name);
        lua_insert(_L, -args - 1);
        if (lua_pcall(_L, args, 1, 0)) {
            lua_pop(_L, 1);
            lua_pushnil(_L);
        }
    }

    TypeEntry& PickType(Bytes& in) { return _types[in.U16() % _types.size()]; }

    bool PushClassOf(const TypeEntry& e) {
        if (e.classRef == LUA_NOREF) return false;
        lua_rawgeti(_L, LUA_REGISTRYINDEX, e.classRef);
        return true;
    }

    // A live instance of the type (or of a type derived from it), nil when none can be made.
    void PushInstance(const TypeEntry& e) {
        const TypeEntry* maker = &e;
        if (e.make == TypeEntry::Make::None || e.type->adaptTable)
            for (const TypeEntry& d : _types)
                if (d.make != TypeEntry::Make::None && d.type != e.type && d.type->IsA(*e.type)) {
                    maker = &d;
                    break;
                }
        if (e.type->adaptTable) {
            Helper("any");
            return;
        }
        if (maker->make == TypeEntry::Make::None || !PushClassOf(*maker)) {
            lua_pushnil(_L);
            return;
        }
        lua_pushinteger(_L, static_cast<int>(maker->make));
        HelperCall("make", 2);
    }

    void PushNumber(double v) { lua_pushnumber(_L, v); }

    // One argument of the kind the input picks.
    void PushArgument(Bytes& in, int depth = 0) {
        lua_State* L = _L;
        const std::uint8_t kind = in.U8();
        switch (kind % 40) {
        case 0:
            lua_pushnil(L);
            break;
        case 1:
            lua_pushboolean(L, kind & 0x40);
            break;
        case 2:
            PushNumber(static_cast<std::int8_t>(in.U8()));
            break;
        case 3:
            PushNumber(2147483648.0);
            break;
        case 4:
            PushNumber(-2147483648.0);
            break;
        case 5:
            PushNumber(2147483647.0);
            break;
        case 6:
            PushNumber(9007199254740992.0);
            break;
        case 7:
            PushNumber(9223372036854775808.0);
            break;
        case 8:
            PushNumber(-9223372036854775808.0);
            break;
        case 9:
            PushNumber(std::numeric_limits<double>::infinity());
            break;
        case 10:
            PushNumber(-std::numeric_limits<double>::infinity());
            break;
        case 11:
            PushNumber(std::numeric_limits<double>::quiet_NaN());
            break;
        case 12:
            PushNumber(-0.0);
            break;
        case 13: {
            const std::uint64_t bits = in.U64();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            PushNumber(d);
            break;
        }
        case 14:
            lua_pushliteral(L, "");
            break;
        case 15: {
            const std::string s = Contained(in.Text(in.U8() % 48));
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case 16:
            Helper("long");
            break;
        case 17: {
            std::string s = Contained(in.Text(in.U8() % 32));
            s.insert(s.size() / 2, std::string("\0\xff\x80", 3));
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case 18:
            lua_newtable(L);
            break;
        case 19: {
            PushNumber(in.U8() % 40);
            HelperCall("sequence", 1);
            break;
        }
        case 20: {
            PushNumber(kind & 0x80 ? 300 : 40);
            HelperCall("deep", 1);
            break;
        }
        case 21:
            HelperCall("cyclic", 0);
            break;
        case 22:
            Helper("nothing");
            break;
        case 23:
            Helper("fail");
            break;
        case 24:
            Helper("spin");
            break;
        case 25:
            Helper("stash");
            break;
        case 26:
            lua_pushboolean(L, kind & 0x80);
            HelperCall("thread", 1);
            break;
        case 27:
            if (!PushClassOf(PickType(in))) lua_pushnil(L);
            break;
        case 28: {
            lua_getfield(L, _F, "pool");
            lua_rawgeti(L, -1, 1 + in.U8() % kPoolSize);
            lua_remove(L, -2);
            break;
        }
        case 29:
            PushInstance(PickType(in));
            break;
        case 30:
            PushInstance(PickType(in));
            HelperCall("kill", 1);
            break;
        case 31:
            Helper("i64max");
            break;
        case 32:
            Helper("i64min");
            break;
        case 33:
            Helper("u64max");
            break;
        case 34:
            Helper("vec");
            break;
        case 35:
            Helper("any");
            break;
        case 36:
            HelperCall("hostile", 0);
            break;
        case 37:
            HelperCall("enumerator", 0);
            break;
        case 38: {
            // A sequence of one kind: a list argument whose elements are wrong, or right.
            PushNumber(1 + in.U8() % 6);
            if (depth < 2)
                PushArgument(in, depth + 1);
            else
                lua_pushnil(L);
            HelperCall("sequence", 2);
            break;
        }
        default: {
            const std::string name = PickType(in).type->name;
            lua_pushlstring(L, name.data(), name.size());
            break;
        }
        }
    }

    // The object a member is called on: live, destroyed, of a wrong type, an earlier value, or any argument.
    void PushSelf(Bytes& in, const TypeEntry& e, std::uint8_t mode) {
        switch ((mode & 0x3f) % 5) { // the high bits are the write and frame flags
        case 0:
            PushInstance(e);
            break;
        case 1:
            PushInstance(e);
            HelperCall("kill", 1);
            break;
        case 2:
            PushInstance(PickType(in));
            break;
        case 3: {
            lua_getfield(_L, _F, "pool");
            lua_rawgeti(_L, -1, 1 + in.U8() % kPoolSize);
            lua_remove(_L, -2);
            break;
        }
        default:
            PushArgument(in);
            break;
        }
    }

    // Objects made at run time live until destroyed, and none of them is in a scene the input's end clears:
    // the results are noted so that they go with the input.
    void Keep(int index) {
        Engine::Lua::detail::Box* box = Engine::Lua::detail::ToBox(_L, index);
        if (!box || box->category != R::Category::Object) return;
        Engine::Object* object = box->object.get();
        if (!object || dynamic_cast<Engine::GameObject*>(object) || dynamic_cast<Engine::Component*>(object))
            return;
        if (_made.size() < 4096) _made.emplace_back(object);
    }

    int ArgumentCount(Bytes& in, const Member& m) {
        const std::uint8_t b = in.U8();
        if (b & 0x80 || !m.first) return b % 7;
        return m.first->inCount;
    }

    // One call; true when the input asks for a frame after it.
    bool Call(Bytes& in) {
        lua_State* L = _L;
        _hooks = 0;
        TypeEntry& e = PickType(in);
        const std::uint8_t memberPick = in.U8();
        const std::uint8_t mode = in.U8();
        if (e.members.empty() || !PushClassOf(e)) return mode & 0x80;
        const int cls = lua_gettop(L);
        const Member& m = e.members[memberPick % e.members.size()];
        const bool write = mode & 0x40;
        int args = 0;
        switch (m.kind) {
        case MemberKind::Constructor:
        case MemberKind::Static: {
            lua_getfield(L, cls, m.name.c_str());
            const int n = ArgumentCount(in, m);
            for (int i = 0; i < n; ++i)
                PushArgument(in);
            args = n;
            break;
        }
        case MemberKind::Method: {
            lua_getfield(L, cls, m.name.c_str());
            PushSelf(in, e, mode);
            const int n = ArgumentCount(in, m);
            for (int i = 0; i < n; ++i)
                PushArgument(in);
            args = n + 1;
            break;
        }
        case MemberKind::Property:
            Helper(write ? "set" : "get");
            PushSelf(in, e, mode);
            lua_pushlstring(L, m.name.data(), m.name.size());
            if (write) PushArgument(in);
            args = write ? 3 : 2;
            break;
        case MemberKind::StaticProperty:
        case MemberKind::EnumValue:
            Helper(write ? "set" : "get");
            lua_pushvalue(L, cls);
            lua_pushlstring(L, m.name.data(), m.name.size());
            if (write) PushArgument(in);
            args = write ? 3 : 2;
            break;
        }
        _hooks = 0;
        const int status = lua_pcall(L, args, 2, 0);
        if (status != 0) {
            std::size_t length = 0;
            const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
            const std::string_view message = text ? std::string_view(text, length) : std::string_view();
            if (status != LUA_ERRRUN || Unexplained(message)) {
                std::fprintf(stderr,
                             "fuzz_script: %s.%s failed without a proper message: '%.*s' (status %d)\n",
                             e.type->fullName.c_str(), m.name.c_str(), static_cast<int>(message.size()),
                             message.data(), status);
                __builtin_trap();
            }
        }
        if (s_trace)
            std::fprintf(stderr, "%s.%s: %s\n", e.type->fullName.c_str(), m.name.c_str(),
                         status ? lua_tostring(L, -1) : "returned");
        if (status == 0) {
            Keep(-2);
            Keep(-1);
            lua_getfield(L, _F, "put");
            lua_pushvalue(L, -3);
            lua_pcall(L, 1, 0, 0);
            lua_getfield(L, _F, "put");
            lua_pushvalue(L, -2);
            lua_pcall(L, 1, 0, 0);
        }
        return mode & 0x80;
    }

public:
    static inline Harness* s_self = nullptr;
    static inline const bool s_trace = std::getenv("FUZZ_SCRIPT_TRACE") != nullptr;

private:
    Engine::Player* _player = nullptr;
    std::vector<TypeEntry> _types;
    std::shared_ptr<Engine::Lua::VMLink> _link;
    lua_State* _L = nullptr;
    int _prelude = LUA_NOREF;
    int _F = 0;
    int _hooks = 0;
    int _screenWidth = 0, _screenHeight = 0;
    unsigned _runs = 0;
    std::vector<Engine::Ref<Engine::Object>> _made;
    std::vector<Engine::Ref<Engine::GameObject>> _kept; // the managers' roots
};

} // namespace

// Objects a script constructs live until Object.Destroy, as objects made at run time do; those the input
// never destroyed are still there at exit by design. Every other allocation stays under the leak check.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:Engine::Lua::detail::ConstructorEntry\n";
}

// Files the calls write land in a scratch folder of this process: libFuzzer's own paths are made absolute
// first, since it reads them after this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    kept.reserve(static_cast<std::size_t>(*argc));
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        const std::size_t eq = a.find('=');
        if (i > 0 && !a.empty() && a[0] != '-')
            a = std::filesystem::absolute(a).string();
        else if (a.rfind("-artifact_prefix=", 0) == 0 || a.rfind("-exact_artifact_path=", 0) == 0 ||
                 a.rfind("-dict=", 0) == 0)
            a = a.substr(0, eq + 1) + std::filesystem::absolute(a.substr(eq + 1)).string() +
                (a.back() == '/' ? "/" : "");
        kept.push_back(std::move(a));
    }
    for (std::string& a : kept)
        args.push_back(a.data());
    args.push_back(nullptr);
    *argv = args.data();
    if (const char* seeds = std::getenv("FUZZ_SCRIPT_SEEDS"))
        ::setenv("FUZZ_SCRIPT_SEEDS", std::filesystem::absolute(seeds).string().c_str(), 1);
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("fuzz_script." + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "data" / "StreamingAssets");
    std::filesystem::current_path(scratch);
    g_scratch = scratch;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness* harness = [] {
        auto* h = new Harness();
        Harness::s_self = h;
        std::atexit([] { Harness::s_self->Close(); });
        return h;
    }();
    const Engine::LogCapture quiet(!std::getenv("FUZZ_SCRIPT_LOG"));
    Bytes in(data, size);
    harness->Run(in);
    return 0;
}
