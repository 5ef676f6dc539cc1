// Frame times of a script VM with a large live heap and a script that makes garbage every frame, under the
// VM's housekeeping tick (bounded incremental work, the collector paced by the VM) against the former tick
// (a full collection once a second of game time) in the same run. Prints, per tick, the median and the
// worst frame, the line "worst frame / median frame: R" and the heap at the end.
#include "engine/loop/Player.h"
#include "engine/lua/LuaVM.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLiveMB = 50;
constexpr int kFrames = 1200;      // 20 s of game time at 60 frames a second
constexpr int kFramesPerTick = 60; // the housekeeping interval: one second

struct Outcome {
    std::vector<double> ratios;
    double medianUs = 0, worstUs = 0, ratio = 0, heapMB = 0, liveMB = 0;
};
std::map<std::string, Outcome> g_outcomes;

// Builds the live heap (tables and strings reachable from a global) and the per-frame garbage maker.
void Prepare(Engine::Lua::VM& vm) {
    // Many tables of a few hundred entries, as a battle's state is: LuaJIT traverses one table in one
    // step, so a single huge table would be one step however the work is paced.
    vm.Run("live = {} local n, group = 0, nil\n"
           "while collectgarbage('count') < " +
               std::to_string(kLiveMB * 1024) +
               " do n = n + 1\n"
               "  if n % 256 == 1 then group = {} live[#live + 1] = group end\n"
               "  group[#group + 1] = { n, 'item ' .. n, { x = n, y = -n } } end\n"
               "frame = function(k) local keep = 0\n"
               "  for i = 1, 1500 do local t = { i, k, { i } } keep = keep + #t end\n"
               "  for i = 1, 200 do local s = 'frame ' .. k .. ' ' .. i keep = keep + #s end\n"
               "  return keep end",
           "gcbench");
    lua_State* L = vm.state();
    lua_gc(L, LUA_GCCOLLECT, 0);
}

template <bool FullCollect> void BM_Frames(benchmark::State& state) {
    const char* name = FullCollect ? "full collection each second" : "incremental tick";
    Outcome& out = g_outcomes[name];
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Player player;
        auto vm = std::make_unique<Engine::Lua::VM>();
        lua_State* L = vm->state();
        if (FullCollect) {
            // The former machine: LuaJIT's own pacing, and the tick a full collection.
            lua_gc(L, LUA_GCSETPAUSE, 200);
            lua_gc(L, LUA_GCSETSTEPMUL, 200);
        }
        Prepare(*vm);
        const double live = lua_gc(L, LUA_GCCOUNT, 0) / 1024.0;
        lua_getglobal(L, "frame");
        const int frameRef = luaL_ref(L, LUA_REGISTRYINDEX);
        std::vector<double> us;
        us.reserve(kFrames);
        state.ResumeTiming();
        for (int f = 0; f < kFrames; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            player.RunFrame();
            lua_rawgeti(L, LUA_REGISTRYINDEX, frameRef);
            lua_pushnumber(L, f);
            vm->Call(1, 1);
            lua_pop(L, 1);
            if (f % kFramesPerTick == kFramesPerTick - 1) {
                if (FullCollect)
                    lua_gc(L, LUA_GCCOLLECT, 0);
                else
                    vm->Tick();
            }
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        state.PauseTiming();
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        out.medianUs = sorted[sorted.size() / 2];
        out.worstUs = sorted.back();
        out.ratio = out.worstUs / out.medianUs;
        out.ratios.push_back(out.ratio);
        out.heapMB = lua_gc(L, LUA_GCCOUNT, 0) / 1024.0;
        out.liveMB = live;
        vm.reset();
        state.ResumeTiming();
    }
    state.counters["worst/median"] = out.ratio;
}

BENCHMARK_TEMPLATE(BM_Frames, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Frames, false)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (auto& [name, o] : g_outcomes) {
        std::vector<double> r = o.ratios;
        std::sort(r.begin(), r.end());
        std::printf("%-28s last run: median frame %.0f us, worst frame %.0f us; heap at the end %.1f MB "
                    "(%.1f MB live at the start)\n",
                    name.c_str(), o.medianUs, o.worstUs, o.heapMB, o.liveMB);
        std::printf("%-28s worst frame / median frame: %.2f (median of %zu runs, min %.2f, max %.2f)%s\n",
                    name.c_str(), r[r.size() / 2], r.size(), r.front(), r.back(),
                    name == std::string("incremental tick") ? (r[r.size() / 2] <= 3 ? " ok (target <= 3)"
                                                                                   : " OVER (target <= 3)")
                                                            : "");
    }
    benchmark::Shutdown();
    return 0;
}
