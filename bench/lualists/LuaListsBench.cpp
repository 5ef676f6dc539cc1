// A projectile's 20-slot hit buffer handed to a script delegate (HandleCollide's shape): lent as a view of
// the host's buffer, against the baseline of the same call plus the per-call copy of the buffer that the
// binding used to make. Prints the C++ heap allocations per call of each.
#include "engine/loop/Player.h"
#include "engine/lua/LuaVM.h"
#include "engine/physics/RaycastHit.h"
#include "engine/reflect/Declare.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Collide = std::function<bool(const std::vector<Engine::RaycastHit>&, std::int32_t)>;

struct Holder {
    static inline Collide handle;
};

ENGINE_DECLARE(LuaListsBenchTypes) {
    Engine::Reflect::Static<Holder>("Bench.Holder").StaticField<&Holder::handle>("handle");
}

struct World {
    Engine::Player player;
    std::unique_ptr<Engine::Lua::VM> vm = std::make_unique<Engine::Lua::VM>();
    std::vector<Engine::RaycastHit> hits = std::vector<Engine::RaycastHit>(20);

    World() {
        for (std::size_t i = 0; i < hits.size(); ++i)
            hits[i].SetDistance(static_cast<float>(i));
        vm->Run("Holder.handle = function(hits, count) return count > 0 and hits[0].distance < 1 end",
                "bench");
    }
    ~World() { Holder::handle = nullptr; }
};

World& TheWorld() {
    static World world;
    return world;
}

void Report(benchmark::State& state, long long allocations) {
    state.counters["heap allocs/call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void BM_HandleCollideLent(benchmark::State& state) {
    World& w = TheWorld();
    const long long before = HeapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(Holder::handle(w.hits, 5));
    Report(state, HeapAllocations() - before);
}

void BM_HandleCollideCopiedBaseline(benchmark::State& state) {
    World& w = TheWorld();
    const long long before = HeapAllocations();
    for (auto _ : state) {
        const std::vector<Engine::RaycastHit> copy = w.hits;
        benchmark::DoNotOptimize(Holder::handle(copy, 5));
    }
    Report(state, HeapAllocations() - before);
}

BENCHMARK(BM_HandleCollideLent);
BENCHMARK(BM_HandleCollideCopiedBaseline);

} // namespace

BENCHMARK_MAIN();
