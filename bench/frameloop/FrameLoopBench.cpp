// Cost of one frame with 1,000 behaviours that each have an Update, against a plain loop of the same virtual
// call on 1,000 objects (the limit), and the heap allocations per frame.
#include "engine/loop/Player.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int COUNT = 1000;

struct Spinner : Engine::Behaviour {
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
};

// Four kinds taking turns in the hook list: no two neighbours share a type, the worst case for runs.
template <int N> struct Kind : Engine::Behaviour {
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
};

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
struct Plain : PlainBase {
    int ticks = 0;
    void Update() override { benchmark::DoNotOptimize(++ticks); }
};

void BM_PlainVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < COUNT; ++i)
        objects.push_back(std::make_unique<Plain>());
    for (auto _ : state)
        for (auto& o : objects)
            o->Update();
    state.counters["calls_per_s"] =
        benchmark::Counter(double(COUNT) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainVirtualLoop);

// The same bodies called without a virtual call (inlined): the floor no call-based loop can reach.
void BM_InlinedLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<Plain>> objects;
    for (int i = 0; i < COUNT; ++i)
        objects.push_back(std::make_unique<Plain>());
    for (auto _ : state)
        for (auto& o : objects)
            o->Plain::Update();
}
BENCHMARK(BM_InlinedLoop);

void BM_PlayerFrame(benchmark::State& state) {
    Engine::Player player;
    for (int i = 0; i < COUNT; ++i)
        Engine::GameObject::Create("spinner")->AddComponent<Spinner>();
    player.RunFrames(10); // Start calls and list growth happen here
    long long before = HeapAllocations();
    for (auto _ : state)
        player.RunFrame();
    long long allocations = HeapAllocations() - before;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["calls_per_s"] =
        benchmark::Counter(double(COUNT) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerFrame);

void BM_PlayerFrameMixedTypes(benchmark::State& state) {
    Engine::Player player;
    for (int i = 0; i < COUNT; ++i) {
        Engine::GameObject* go = Engine::GameObject::Create("mixed");
        switch (i % 4) {
        case 0:
            go->AddComponent<Kind<0>>();
            break;
        case 1:
            go->AddComponent<Kind<1>>();
            break;
        case 2:
            go->AddComponent<Kind<2>>();
            break;
        default:
            go->AddComponent<Kind<3>>();
            break;
        }
    }
    player.RunFrames(10);
    for (auto _ : state)
        player.RunFrame();
}
BENCHMARK(BM_PlayerFrameMixedTypes);

// The same Update calls made directly on the scene's components: what the memory layout alone costs.
void BM_DirectCallsOnSceneComponents(benchmark::State& state) {
    Engine::Player player;
    std::vector<Engine::Component*> components;
    for (int i = 0; i < COUNT; ++i)
        components.push_back(Engine::GameObject::Create("spinner")->AddComponent<Spinner>());
    for (auto _ : state)
        for (Engine::Component* c : components)
            c->Update();
}
BENCHMARK(BM_DirectCallsOnSceneComponents);

// The fixed cost of a frame with nothing in it.
void BM_EmptyPlayerFrame(benchmark::State& state) {
    Engine::Player player;
    for (auto _ : state)
        player.RunFrame();
}
BENCHMARK(BM_EmptyPlayerFrame);

// Keeps the per-iteration times so the ratio can be printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    std::map<std::string, double> allocs;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions only the mean counts.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            const std::string& name = run.run_name.function_name;
            ns[name] = run.GetAdjustedRealTime();
            auto it = run.counters.find("allocs_per_frame");
            if (it != run.counters.end()) allocs[name] = it->second;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto frame = reporter.ns.find("BM_PlayerFrame");
    auto plain = reporter.ns.find("BM_PlainVirtualLoop");
    if (frame != reporter.ns.end() && plain != reporter.ns.end() && plain->second > 0) {
        std::printf(
            "\nframe with %d behaviours: %.0f ns; plain loop of %d virtual calls: %.0f ns; ratio %.2f\n",
            COUNT, frame->second, COUNT, plain->second, frame->second / plain->second);
        std::printf("heap allocations per frame (steady state): %.2f\n", reporter.allocs["BM_PlayerFrame"]);
        auto direct = reporter.ns.find("BM_DirectCallsOnSceneComponents");
        if (direct != reporter.ns.end())
            std::printf("the same calls made directly on the scene's components: %.0f ns\n", direct->second);
        auto mixed = reporter.ns.find("BM_PlayerFrameMixedTypes");
        if (mixed != reporter.ns.end())
            std::printf("the frame with four types taking turns: %.0f ns (ratio %.2f)\n", mixed->second,
                        mixed->second / plain->second);
        auto inlined = reporter.ns.find("BM_InlinedLoop");
        if (inlined != reporter.ns.end() && inlined->second > 0)
            std::printf("the bodies inlined, no call: %.0f ns (frame / inlined: %.2f)\n", inlined->second,
                        frame->second / inlined->second);
    }
    benchmark::Shutdown();
    return 0;
}
