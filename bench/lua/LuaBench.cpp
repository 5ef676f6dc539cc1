// The script binding against hand-written Lua C API code doing the same work, in one run:
//   (a) the host calling Update(dt) on a script table through the interface adapter vs. the raw C API call;
//   (b) a script setting transform.position and calling GameUtil.Float(x) through the binding vs. the same
//       operations bound as hand-written lua_CFunctions that check what a correct binding must (their own
//       userdata, a Vector3 value, a number told from a string) and no more;
//   (c) a script loop of Vector3 arithmetic vs. the same loop on three plain numbers.
// Prints the ratios and the C++ and Lua heap allocations per call (Lua heap growth with the collector
// stopped).
#include "engine/loop/Player.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaVM.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/IBehaviorCallback.h"
#include "util/GameUtil.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int LOOP = 1000000;

// One VM with a transform, a behaviour table and the hand-written functions, shared by every case.
struct World {
    Engine::Player player;
    std::unique_ptr<Engine::Lua::VM> vm = std::make_unique<Engine::Lua::VM>();
    lua_State* L = vm->state();
    Engine::GameObject* go = Engine::GameObject::Create("bench");
    std::shared_ptr<Game::IBehaviorCallback> adapter;
    int tableRef = LUA_NOREF;

    World() {
        Engine::Lua::PushObject(L, go->transform());
        lua_setglobal(L, "transform");
        vm->Run("behaviour = { n = 0, Update = function(self, dt) self.n = self.n + dt end }\n"
                "function setLoop(t, v, n) for i = 1, n do t.position = v end end\n"
                "function setLoopRaw(t, v, n) t = rawTransform for i = 1, n do t.position = v end end\n"
                "function floatLoop(n) local f, s = GameUtil.Float, 0 for i = 1, n do s = s + f(i * 0.5) end "
                "return s end\n"
                "function floatLoopRaw(n) local f, s = RawFloat, 0 for i = 1, n do s = s + f(i * 0.5) end "
                "return s end\n"
                "function vecLoop(n) local p, v, dt = Vector3(0, 0, 0), Vector3(1, 2, 3), 0.01 "
                "for i = 1, n do p = p + v * dt end return p.x end\n"
                "function numLoop(n) local x, y, z, vx, vy, vz, dt = 0, 0, 0, 1, 2, 3, 0.01 "
                "for i = 1, n do x = x + vx * dt y = y + vy * dt z = z + vz * dt end return x end\n",
                "bench");
        // The hand-written binding: a userdata of its own whose __newindex knows "position" and has its
        // metatable as an upvalue, to tell its own userdata from any other.
        vm->Run("return tonumber(require('ffi').typeof(Vector3(0, 0, 0)))", "ctype", 1);
        vector3Ctype = static_cast<std::uint16_t>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        *static_cast<Engine::Transform**>(lua_newuserdata(L, sizeof(Engine::Transform*))) = go->transform();
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, &RawNewIndex, 1);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "rawTransform");
        lua_register(L, "RawFloat", &RawFloat);
        auto table = vm->GlobalTable("behaviour");
        adapter = std::static_pointer_cast<Game::IBehaviorCallback>(
            Engine::Reflect::Registry::Find("Game.IBehaviorCallback")->adaptTable(table));
        lua_getglobal(L, "behaviour");
        tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    // What a correct hand-written binding must do and no more: check that self is its own userdata (by its
    // metatable) and that the value is a Vector3 (by the ctype id in the cdata header, as the binding
    // reads it), compare the key, read the script vector's three doubles, call.
    static inline std::uint16_t vector3Ctype = 0;
    static int RawNewIndex(lua_State* L) {
        auto* t = static_cast<Engine::Transform**>(lua_touserdata(L, 1));
        if (!t || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
            return luaL_error(L, "Transform expected");
        lua_pop(L, 1);
        const char* key = lua_tostring(L, 2);
        if (!key || std::strcmp(key, "position") != 0) return luaL_error(L, "no such member");
        constexpr int cdata = 10; // LuaJIT's type tag
        const auto* p = lua_type(L, 3) == cdata ? static_cast<const double*>(lua_topointer(L, 3)) : nullptr;
        std::uint16_t ctype = 0;
        if (p) std::memcpy(&ctype, reinterpret_cast<const char*>(p) - 6, sizeof ctype);
        if (!p || ctype != vector3Ctype) return luaL_error(L, "Vector3 expected");
        (*t)->SetPosition(
            Engine::Vector3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])));
        return 0;
    }
    // GameUtil.Float takes a general object: a number as it is, a string parsed the way the host parses
    // it. A correct binding therefore tells the two apart before reading the number.
    static int RawFloat(lua_State* L) {
        if (lua_type(L, 1) == LUA_TNUMBER) {
            lua_pushnumber(L, Game::GameUtil::Float(Game::ConvertValue(lua_tonumber(L, 1))));
            return 1;
        }
        return RawFloatString(L);
    }
    static int RawFloatString(lua_State* L) {
        std::size_t n = 0;
        const char* s = luaL_checklstring(L, 1, &n);
        bool failed = false;
        {
            std::string error;
            try {
                lua_pushnumber(L, Game::GameUtil::Float(Game::ConvertValue(std::string(s, n))));
            } catch (const std::exception& e) {
                error = e.what();
                failed = true;
            }
            if (failed) lua_pushlstring(L, error.data(), error.size());
        }
        return failed ? lua_error(L) : 1;
    }

    void DirectUpdate(float dt) {
        const int base = lua_gettop(L);
        Engine::Lua::PushErrorHandler(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
        lua_getfield(L, -1, "Update");
        lua_pushvalue(L, -2);
        lua_pushnumber(L, dt);
        if (lua_pcall(L, 2, 0, base + 1)) std::abort();
        lua_settop(L, base);
    }

    void CallLoop(const char* fn, int n, bool withArgs) {
        lua_getglobal(L, fn);
        int args = 1;
        if (withArgs) {
            lua_getglobal(L, "transform");
            vm->Run("return Vector3(1, 2, 3)", "v", 1);
            args = 3;
        }
        lua_pushnumber(L, n);
        vm->Call(args, 0);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_A_UpdateDirect(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state)
        w.DirectUpdate(0.016f);
}
void BM_A_UpdateAdapter(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state)
        w.adapter->Update(0.016f);
}
void BM_B_SetPositionRaw(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("setLoopRaw", 1000, true);
}
void BM_B_SetPositionBound(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("setLoop", 1000, true);
}
void BM_B_FloatRaw(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("floatLoopRaw", 1000, false);
}
void BM_B_FloatBound(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("floatLoop", 1000, false);
}
void BM_C_PlainNumbers(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("numLoop", LOOP, false);
}
void BM_C_Vector3(benchmark::State& state) {
    for (auto _ : state)
        TheWorld().CallLoop("vecLoop", LOOP, false);
}

BENCHMARK(BM_A_UpdateDirect);
BENCHMARK(BM_A_UpdateAdapter);
BENCHMARK(BM_B_SetPositionRaw);
BENCHMARK(BM_B_SetPositionBound);
BENCHMARK(BM_B_FloatRaw);
BENCHMARK(BM_B_FloatBound);
BENCHMARK(BM_C_PlainNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_C_Vector3)->Unit(benchmark::kMillisecond);

class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const double scale = r.time_unit == benchmark::kMillisecond ? 1e6 : 1;
            // One run, or the median of repetitions.
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
                ns[r.benchmark_name()] = r.GetAdjustedRealTime() * scale;
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ns[r.run_name.function_name] = r.GetAdjustedRealTime() * scale;
            else if (r.run_type == Run::RT_Iteration) {
                auto [it, fresh] =
                    range.try_emplace(r.run_name.function_name, r.GetAdjustedRealTime() * scale,
                                      r.GetAdjustedRealTime() * scale);
                it->second.first = std::min(it->second.first, r.GetAdjustedRealTime() * scale);
                it->second.second = std::max(it->second.second, r.GetAdjustedRealTime() * scale);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
    std::map<std::string, std::pair<double, double>> range; // least and greatest of the repetitions
};

// C++ allocations and Lua heap growth (collector stopped) across `calls` calls.
template <class F> void Heap(const char* what, long long calls, F f) {
    World& w = TheWorld();
    f(); // warm-up: JIT traces, interned strings
    lua_gc(w.L, LUA_GCCOLLECT, 0);
    lua_gc(w.L, LUA_GCSTOP, 0);
    const int kb0 = lua_gc(w.L, LUA_GCCOUNT, 0), b0 = lua_gc(w.L, LUA_GCCOUNTB, 0);
    const long long a0 = HeapAllocations();
    f();
    const long long a1 = HeapAllocations();
    const int kb1 = lua_gc(w.L, LUA_GCCOUNT, 0), b1 = lua_gc(w.L, LUA_GCCOUNTB, 0);
    lua_gc(w.L, LUA_GCRESTART, 0);
    const long long luaBytes = (kb1 - kb0) * 1024LL + (b1 - b0);
    std::printf("%-34s C++ allocations %lld over %lld calls, Lua heap growth %lld bytes\n", what, a1 - a0,
                calls, luaBytes);
}

} // namespace

int main(int argc, char** argv) {
    // Five repetitions, interleaved at random so that a load change on the shared machine falls on both
    // sides of a ratio, unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5",
                interleaving = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        arguments.push_back(repetitions.data());
        arguments.push_back(interleaving.data());
    }
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* name, const char* a, const char* b, double target) {
        auto ia = reporter.ns.find(a), ib = reporter.ns.find(b);
        if (ia == reporter.ns.end() || ib == reporter.ns.end()) return;
        const double r = ia->second / ib->second;
        const auto ra = reporter.range[a], rb = reporter.range[b];
        std::printf(
            "%-34s %.2fx (target <= %.2f) %s; median of 5: %.1f ns (%.1f-%.1f) / %.1f ns (%.1f-%.1f)\n", name,
            r, target, r <= target ? "ok" : "OVER", ia->second, ra.first, ra.second, ib->second, rb.first,
            rb.second);
    };
    std::printf("\n");
    ratio("(a) Update through the adapter", "BM_A_UpdateAdapter", "BM_A_UpdateDirect", 1.05);
    ratio("(b) transform.position = v", "BM_B_SetPositionBound", "BM_B_SetPositionRaw", 1.3);
    ratio("(b) GameUtil.Float(x)", "BM_B_FloatBound", "BM_B_FloatRaw", 1.15);
    ratio("(c) Vector3 loop vs numbers", "BM_C_Vector3", "BM_C_PlainNumbers", 3.0);
    World& w = TheWorld();
    Heap("(a) adapter Update", LOOP, [&] {
        for (int i = 0; i < LOOP; ++i)
            w.adapter->Update(0.016f);
    });
    Heap("(b) transform.position = v", LOOP, [&] { w.CallLoop("setLoop", LOOP, true); });
    Heap("(b) GameUtil.Float(x)", LOOP, [&] { w.CallLoop("floatLoop", LOOP, false); });
    Heap("(c) Vector3 loop", LOOP, [&] { w.CallLoop("vecLoop", LOOP, false); });
    benchmark::Shutdown();
    return 0;
}
