// 500 shells in flight across the sample's proving ground among 40 vehicles and 50 pieces of scenery, each
// shell with a Lua HandleCollide that reads every hit's collider and lets the shell fly on: one fixed
// step of every shell (its FixedUpdate: timer, hit test with the barrel back-step, sort, the Lua handler,
// move), beside the same number of bare ray casts of the same length from the same points (every hit
// into a 20-slot buffer, nothing else). A second handler reads only the count, to show what the call
// itself costs, and shells without a handler show the host's own step. After the runs it prints the times
// (median, least and greatest of five runs of ten flights each), the ratio to the bare casts (target at
// most 1.3), the handler calls and hits per step, and the allocations per step on the C++ heap, in Bullet and
// in the Lua heap (target 0 each).
#include "battle/projectile/Bullet.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaVM.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "shell/BulletType.h"
#include "shell/LayerType.h"

#include "BulletAllocations.h"
#include "HeapAllocations.h"
#include "Repeated.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Engine;
using L = Game::LayerType;

constexpr int SHELLS = 500;
constexpr int VEHICLES = 40;
constexpr float SPEED = 150.0f;    // m/s: 3 m a step
constexpr float GUN_LENGTH = 2.6f; // the light tank's barrel
constexpr float STEP = 0.02f;      // the fixed step
constexpr int FLIGHT_STEPS = 36;   // steps from the start line to beyond the field, then relaunched

int Mask(std::initializer_list<int> layers) {
    int m = 0;
    for (int l : layers)
        m |= L::Mask(l);
    return m;
}

// The battle's hit mask (battle.Spawn's HitMask): "Default", the world and the vehicles.
int HitMask() {
    return 1 | Mask({L::Terrain, L::Tree, L::Building, L::Props, L::Crashable, L::Road, L::MyVehicle,
                     L::GroupVehicle, L::EnemyVehicle, L::DestroyVehicle});
}

// The handler every shell gets: counts the calls and the hits that have a collider, and flies on. The
// second, which reads nothing but the count, shows what the binding itself costs a call.
constexpr const char* HANDLERS = R"(
calls, hits, shots = 0, 0, {}
function handler(list, count)
    calls = calls + 1
    for i = 0, count - 1 do
        if list[i].collider ~= nil then hits = hits + 1 end
    end
    return false
end
function countOnly(list, count)
    calls = calls + 1
    hits = hits + count
    return false
end
function useHandler(h)
    for _, s in ipairs(shots) do s.Callback = h end
end
)";

// The field, built once and shared by both benchmarks.
struct Field {
    Player player{[] {
        PlayerOptions o;
        o.frameDelta = STEP;
        return o;
    }()};
    std::vector<AssetBundle*> bundles;
    std::unique_ptr<Lua::VM> vm = std::make_unique<Lua::VM>();
    std::vector<Ref<Game::Bullet>> shells;
    GameObject* muzzle = nullptr;
    // Each shell's start point and direction.
    std::vector<Vector3> starts, dirs;
    std::array<RaycastHit, Game::BulletBase::HIT_BUFFER_SIZE> bareHits{};
    int step = 0, bareStep = 0;
    const int mask = HitMask();

    AssetBundle* Open(const char* name) {
        AssetBundle* b = AssetBundle::LoadFromFile(
            std::string(TANK_SAMPLE_DIR) + "/StreamingAssets/Android/" + name + ".ab", 18);
        if (!b) throw std::runtime_error(std::string("cannot open the sample archive ") + name);
        bundles.push_back(b);
        return b;
    }
    static GameObject* Prefab(AssetBundle* b, const char* name) {
        auto* p = b->LoadAsset<GameObject>(name);
        if (!p) throw std::runtime_error(std::string("the sample archives lack the prefab ") + name);
        return p;
    }
    static void Place(GameObject* go, float x, float z, float yaw = 0) {
        go->transform()->SetPositionAndRotation(Vector3(x, 0, z), Quaternion::Euler(0, yaw, 0));
    }

    Field() {
        AssetBundle* vehicles = Open("vehicles");
        AssetBundle* ground = Open("provingground");
        AssetBundle* scenery = Open("scenery");
        AssetBundle* weapons = Open("weapons");
        vehicles->LoadAsset("Tank");
        GameObject::Instantiate(*Prefab(ground, "ProvingGround"));
        // 40 vehicles on a grid of 8 by 5, 14 m by 12 m apart; the scenery in the gaps.
        GameObject* models[] = {Prefab(vehicles, "LightTank"), Prefab(vehicles, "HeavyTank")};
        GameObject* pieces[] = {Prefab(scenery, "Crate"), Prefab(scenery, "Tree"), Prefab(scenery, "Fence")};
        for (int i = 0; i < VEHICLES; ++i) {
            const float x = -49.0f + 14.0f * float(i % 8), z = -60.0f + 12.0f * float(i / 8);
            Place(GameObject::Instantiate(*models[i % 2]), x, z, float(i * 37 % 360));
            Place(GameObject::Instantiate(*pieces[i % 3]), x + 7.0f, z + 6.0f, float(i * 53 % 360));
            if (i % 4 == 0) Place(GameObject::Instantiate(*pieces[(i / 4) % 3]), x - 7.0f, z - 6.0f);
        }
        player.RunFrames(1);
        Physics::SyncTransforms();

        vm->Run(HANDLERS, "handlers");
        lua_State* Ls = vm->state();
        GameObject* shellPrefab = Prefab(weapons, "Shell");
        muzzle = GameObject::Create("Muzzle");
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(-60.0f, 60.0f), height(0.4f, 2.6f), yaw(-8.0f, 8.0f);
        for (int i = 0; i < SHELLS; ++i) {
            auto* shell = GameObject::Instantiate(*shellPrefab)->GetComponent<Game::Bullet>();
            if (!shell) throw std::runtime_error("the Shell prefab has no Bullet");
            shell->Init();
            Lua::PushObject(Ls, shell);
            lua_setglobal(Ls, "shot");
            vm->Run("shots[#shots + 1] = shot", "shots");
            shells.emplace_back(shell);
            starts.push_back(Vector3(across(random), height(random), -75.0f));
            dirs.push_back(Quaternion::Euler(0, yaw(random), 0) * Vector3::forward);
        }
        UseHandler("handler");
        Relaunch();
        bareStep = 0;
    }

    void UseHandler(const char* name) {
        lua_State* Ls = vm->state();
        lua_getglobal(Ls, "useHandler");
        lua_getglobal(Ls, name);
        vm->Call(1, 0);
    }

    ~Field() {
        vm.reset();
        AssetBundle::UnloadAllAssetBundles(true);
    }

    // Every shell back at its start line, as a script relaunches its pooled shots.
    void Relaunch() {
        for (int i = 0; i < SHELLS; ++i) {
            muzzle->transform()->SetPositionAndRotation(starts[i], Quaternion::LookRotation(dirs[i]));
            shells[i]->Set(nullptr, i, Game::BulletType::COMMON, mask, SPEED, GUN_LENGTH, muzzle->transform(),
                           Vector3::zero);
        }
        step = 0;
    }

    // One fixed step of every shell.
    void Step() {
        for (const Ref<Game::Bullet>& s : shells)
            s->FixedUpdate();
        ++step;
    }

    // The same rays, bare: from where each shell is before its move, GUN_LENGTH back, one step's stretch
    // plus the barrel long, every hit, triggers included.
    int BareStep() {
        const float flown = float(bareStep) * STEP * SPEED;
        int found = 0;
        for (int i = 0; i < SHELLS; ++i) {
            const Vector3 origin = starts[i] + dirs[i] * (flown - GUN_LENGTH);
            found += Physics::RaycastNonAlloc(origin, dirs[i], bareHits, STEP * SPEED + GUN_LENGTH, mask,
                                              QueryTriggerInteraction::Collide);
        }
        ++bareStep;
        return found;
    }
};

std::unique_ptr<Field> g_field;
Field& TheField() {
    if (!g_field) g_field = std::make_unique<Field>();
    return *g_field;
}

long long LuaBytes(lua_State* Ls) {
    return 1024LL * lua_gc(Ls, LUA_GCCOUNT, 0) + lua_gc(Ls, LUA_GCCOUNTB, 0);
}

double LuaNumber(lua_State* Ls, const char* name) {
    lua_getglobal(Ls, name);
    const double v = lua_tonumber(Ls, -1);
    lua_pop(Ls, 1);
    return v;
}

// What one handler's runs measured: seconds per step of each run, and the last run's counts per step.
struct Runs {
    std::vector<double> seconds;
    double cxxAllocs = 0, bulletAllocs = 0, luaBytes = 0, calls = 0, hits = 0;
};
Runs g_read, g_countOnly, g_noHandler;
std::vector<double> g_bare;
double g_bareHits = 0;

// Steps timed per run: ten flights, so every run sees the same stretch of the field.
constexpr int STEPS_PER_RUN = 10 * FLIGHT_STEPS;

// What the timed steps of a run cost, apart from the loop's own work.
struct Spent {
    double seconds = 0;
    long long heap = 0, all = 0, luaBytes = 0;
};

// Times `body` per iteration and counts the allocations inside it, relaunching every FLIGHT_STEPS steps
// outside both.
template <class Body, class Reset>
Spent Timed(benchmark::State& state, lua_State* Ls, int& stepOf, Reset reset, Body body) {
    std::chrono::steady_clock::duration spent{};
    Spent out;
    for (auto _ : state) {
        if (stepOf == FLIGHT_STEPS) {
            state.PauseTiming();
            reset();
            state.ResumeTiming();
        }
        const long long heap = HeapAllocations(), all = AllHeapAllocations(), lua = LuaBytes(Ls);
        const auto start = std::chrono::steady_clock::now();
        body();
        spent += std::chrono::steady_clock::now() - start;
        out.heap += HeapAllocations() - heap;
        out.all += AllHeapAllocations() - all;
        out.luaBytes += LuaBytes(Ls) - lua;
    }
    out.seconds = std::chrono::duration<double>(spent).count() / double(state.iterations());
    return out;
}

void ShellsFixedStep(benchmark::State& state, const char* handler, Runs& runs) {
    Field& f = TheField();
    lua_State* Ls = f.vm->state();
    f.UseHandler(handler);
    f.Relaunch();
    for (int i = 0; i < FLIGHT_STEPS; ++i) // warm: every lane flown once, the handler compiled
        f.Step();
    f.Relaunch();
    lua_gc(Ls, LUA_GCCOLLECT, 0);
    lua_gc(Ls, LUA_GCSTOP, 0);
    const double calls0 = LuaNumber(Ls, "calls"), hits0 = LuaNumber(Ls, "hits");
    const Spent spent = Timed(
        state, Ls, f.step, [&] { f.Relaunch(); }, [&] { f.Step(); });
    const double n = double(state.iterations());
    runs.seconds.push_back(spent.seconds);
    runs.cxxAllocs = double(spent.heap) / n;
    runs.bulletAllocs = double(spent.all - spent.heap) / n;
    runs.luaBytes = double(spent.luaBytes) / n;
    runs.calls = (LuaNumber(Ls, "calls") - calls0) / n;
    runs.hits = (LuaNumber(Ls, "hits") - hits0) / n;
    lua_gc(Ls, LUA_GCRESTART, 0);
    state.counters["cxx_allocs_per_step"] = runs.cxxAllocs;
    state.counters["lua_bytes_per_step"] = runs.luaBytes;
    state.counters["handler_calls_per_step"] = runs.calls;
}

void BM_ShellsFixedStep(benchmark::State& state) {
    ShellsFixedStep(state, "handler", g_read);
}
BENCHMARK(BM_ShellsFixedStep)->Iterations(STEPS_PER_RUN)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

void BM_ShellsFixedStepCountOnly(benchmark::State& state) {
    ShellsFixedStep(state, "countOnly", g_countOnly);
}
BENCHMARK(BM_ShellsFixedStepCountOnly)
    ->Iterations(STEPS_PER_RUN)
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](auto* b) { Repeated(b); });

// No Callback at all: the hits are found, sorted and dropped; what the host's own step costs.
void BM_ShellsFixedStepNoHandler(benchmark::State& state) {
    ShellsFixedStep(state, "noHandler", g_noHandler);
}
BENCHMARK(BM_ShellsFixedStepNoHandler)
    ->Iterations(STEPS_PER_RUN)
    ->Unit(benchmark::kMicrosecond)
    ->Apply([](auto* b) { Repeated(b); });

void BM_BareRayCasts(benchmark::State& state) {
    Field& f = TheField();
    f.bareStep = 0;
    long long found = 0;
    g_bare.push_back(
        Timed(
            state, f.vm->state(), f.bareStep, [&] { f.bareStep = 0; }, [&] { found += f.BareStep(); })
            .seconds);
    g_bareHits = double(found) / double(state.iterations());
    state.counters["hits_per_step"] = g_bareHits;
}
BENCHMARK(BM_BareRayCasts)->Iterations(STEPS_PER_RUN)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

struct Spread {
    double median, min, max;
};
Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? Spread{0, 0, 0} : Spread{v[v.size() / 2], v.front(), v.back()};
}

void PrintRuns(const char* what, const Runs& runs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(runs.seconds.size(), g_bare.size()); ++i)
        ratios.push_back(runs.seconds[i] / g_bare[i]);
    const Spread shots = Of(runs.seconds), ratio = Of(ratios);
    std::printf("  %-28s %7.1f us (%7.1f, %7.1f)   ratio %.2f (%.2f, %.2f)   target <= 1.3\n", what,
                shots.median * 1e6, shots.min * 1e6, shots.max * 1e6, ratio.median, ratio.min, ratio.max);
    std::printf("  %-28s %.1f handler calls and %.1f hits a step; allocations a step: C++ heap %.3f, Bullet "
                "%.3f, Lua heap %.0f bytes (%.0f a call)   target 0\n",
                "", runs.calls, runs.hits, runs.cxxAllocs, runs.bulletAllocs, runs.luaBytes,
                runs.calls > 0 ? runs.luaBytes / runs.calls : 0.0);
}

void PrintSummary() {
    if (g_bare.empty()) return;
    const Spread bare = Of(g_bare);
    std::printf(
        "\n%d shells among %d vehicles and their scenery, one fixed step (median, min, max of %zu runs of "
        "%d steps):\n",
        SHELLS, VEHICLES, g_bare.size(), STEPS_PER_RUN);
    std::printf("  %-28s %7.1f us (%7.1f, %7.1f)   %.1f hits a step\n", "bare ray casts", bare.median * 1e6,
                bare.min * 1e6, bare.max * 1e6, g_bareHits);
    if (!g_read.seconds.empty()) PrintRuns("shells, handler reads hits", g_read);
    if (!g_countOnly.seconds.empty()) PrintRuns("shells, handler reads count", g_countOnly);
    if (!g_noHandler.seconds.empty()) PrintRuns("shells, no handler", g_noHandler);
}

} // namespace

int main(int argc, char** argv) {
    CountBulletAllocations();
    Debug::SetMinimumLevel(LogLevel::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    g_field.reset();
    return 0;
}
