#include "BenchBattle.h"
#include "Exec.h"

#include "engine/core/Debug.h"
#include "engine/core/StepProfile.h"
#include "engine/loop/Player.h"
#include "engine/lua/LuaVM.h"
#include "script/LuaManager.h"
#include "support/CountingNew.h"

#include <fmt/format.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The bench's counting allocator: the program's operator new, counting only while the bench has switched
// it on, and then only the main thread's allocations inside a fixed step. Off, it is malloc behind one
// relaxed load.
namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};
std::thread::id g_countedThread;

void CountAllocation() {
    if (!g_counting.load(std::memory_order_acquire)) return;
    const Engine::StepProfile* profile = Engine::StepProfile::current;
    if (profile && profile->inFixed.load(std::memory_order_relaxed) &&
        std::this_thread::get_id() == g_countedThread)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Every form of operator new and delete is the shared counting set (tests/support/CountingNew.cpp, linked
// into this program): a form left out would come from the runtime, and a block taken by one allocator and
// freed by the other is a mismatch (the sanitizers abort on it).
void CountingNewAllocated(void*, std::size_t) noexcept {
    CountAllocation();
}

void CountingNewFreed(void*) noexcept {}

namespace {

// Runs `chunk` on the script VM and returns its one result as text.
std::string Eval(Game::LuaManager& lua, const std::string& chunk) {
    lua_State* L = lua.LuaVM->state();
    lua.LuaVM->Run(chunk, "=bench-battle", 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return result;
}

double Percentile(std::vector<double> sorted, double q) {
    if (sorted.empty()) return 0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

constexpr int kMaxLoadFrames = 3000; // 50 s of game time at 60 fps to load the scene and spawn

} // namespace

int RunBenchBattle(Engine::Player& player, const BenchBattleRun& run, std::string& line) {
    if (run.vehicles < 1 || run.vehicles > kBenchBattleMaxVehicles)
        throw std::invalid_argument(fmt::format("--bench-battle: {} vehicles is out of range 1 to {}",
                                                run.vehicles, kBenchBattleMaxVehicles));
    Game::LuaManager* lua = StartManagers(run.sourceMode);
    const std::string bench = "require('battle.BenchBattle')";
    try {
        lua->LuaVM->Run(fmt::format("{}.Start({})", bench, run.vehicles), "=bench-battle");
        std::string status = "loading";
        for (int frame = 0; status == "loading" && frame < kMaxLoadFrames && !player.quitRequested();
             ++frame) {
            player.RunFrame();
            status = Eval(*lua, fmt::format("return {}.Status()", bench));
        }
        if (status != "ready") {
            std::cerr << "tankclient: --bench-battle: the battle could not start: " << status << "\n";
            return 2;
        }
        player.RunFrames(run.warmupFrames);
        lua->LuaVM->Run(bench + ".Measure()", "=bench-battle");
    } catch (const Engine::Lua::ScriptError& e) {
        std::cerr << "tankclient: --bench-battle: " << e.what() << "\n";
        return 2;
    }

    Engine::StepProfile profile;
    std::vector<double> frameMs;
    frameMs.reserve(static_cast<std::size_t>(run.frames));
    g_countedThread = std::this_thread::get_id();
    g_allocations.store(0);
    Engine::StepProfile::current = &profile;
    g_counting.store(true, std::memory_order_release);
    for (int frame = 0; frame < run.frames && !player.quitRequested(); ++frame) {
        const auto start = std::chrono::steady_clock::now();
        player.RunFrame();
        frameMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    g_counting.store(false, std::memory_order_release);
    Engine::StepProfile::current = nullptr;

    double shots = 0;
    try {
        shots = std::stod(Eval(*lua, fmt::format("return {}.MeanShots()", bench)));
    } catch (const std::exception& e) {
        std::cerr << "tankclient: --bench-battle: cannot read the shots in flight: " << e.what() << "\n";
        return 2;
    }
    if (player.quitRequested() || profile.fixedSteps == 0) {
        std::cerr << "tankclient: --bench-battle: the run ended after " << frameMs.size()
                  << " frames, before its " << run.frames << "\n";
        return 2;
    }
    const double steps = static_cast<double>(profile.fixedSteps);
    const double physics = static_cast<double>(profile.physicsNs) / 1e6 / steps;
    const double scripts = static_cast<double>(profile.scriptNs) / 1e6 / steps;
    const double host = std::max(0.0, static_cast<double>(profile.fixedNs) / 1e6 / steps - physics - scripts);
    const double queries = static_cast<double>(profile.queryNs) / 1e6 / steps;
    const auto worst = std::max_element(frameMs.begin(), frameMs.end());
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    Engine::Debug::Log(fmt::format(
        "tankclient: bench-battle worst frame {:.3f} ms (measured frame {} of {}), {} fixed steps", *worst,
        worst - frameMs.begin() + 1, frameMs.size(), profile.fixedSteps));
    // The host's share holds the ray and sweep queries the battle asks of the physics engine.
    Engine::Debug::Log(fmt::format("tankclient: bench-battle physics queries {:.0f} per step, {:.3f} ms per "
                                   "step inside the physics engine; host less queries {:.3f} ms",
                                   static_cast<double>(profile.queries) / steps, queries,
                                   std::max(0.0, host - queries)));
    player.Run({0, -1}); // delivers OnApplicationQuit once
    line = fmt::format("bench-battle {} vehicles, {:.1f} shots: physics {:.3f} ms, host {:.3f} ms, scripts "
                       "{:.3f} ms per fixed step; frame median {:.3f} ms, p99 {:.3f} ms; allocations {:.1f} "
                       "per step",
                       run.vehicles, shots, physics, host, scripts, Percentile(sorted, 0.5),
                       Percentile(sorted, 0.99), static_cast<double>(g_allocations.load()) / steps);
    return 0;
}
