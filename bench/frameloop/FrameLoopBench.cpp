// Cost of one frame with 1,000 behaviours that each have an Update, against a plain loop of the same virtual
// call on 1,000 objects (the limit: at most 1.1 times it), the heap allocations per frame, and the fixed cost
// of an empty frame (the limit: 100 ns). Run with --benchmark_repetitions=5 for medians with their spread.
#include "engine/loop/Player.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Keeps the per-iteration times so the ratio can be printed after the run: with repetitions the median,
// with the fastest and slowest repetition beside it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double ns = 0.0, min = 0.0, max = 0.0;
        int runs = 0;
    };
    std::map<std::string, Figure> ns;
    std::map<std::string, double> allocs;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            Figure& f = ns[name];
            if (run.run_type == Run::RT_Iteration) {
                const double t = run.GetAdjustedRealTime();
                f.min = f.runs == 0 ? t : std::min(f.min, t);
                f.max = f.runs == 0 ? t : std::max(f.max, t);
                if (++f.runs == 1) f.ns = t; // a single run is its own median
                auto it = run.counters.find("allocs_per_frame");
                if (it != run.counters.end()) allocs[name] = it->second;
            } else if (run.aggregate_name == "median") {
                f.ns = run.GetAdjustedRealTime();
            }
        }
    }
};

// "N ns", with "(min A, max B over R runs)" when the benchmark was repeated.
std::string Shown(const RatioReporter::Figure& f) {
    char text[128];
    if (f.runs > 1)
        std::snprintf(text, sizeof text, "%.0f ns (median of %d; min %.0f, max %.0f)", f.ns, f.runs, f.min,
                      f.max);
    else
        std::snprintf(text, sizeof text, "%.0f ns", f.ns);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto frame = reporter.ns.find("BM_PlayerFrame");
    auto plain = reporter.ns.find("BM_PlainVirtualLoop");
    if (frame != reporter.ns.end() && plain != reporter.ns.end() && plain->second.ns > 0) {
        std::printf(
            "\nframe with %d behaviours: %.0f ns; plain loop of %d virtual calls: %.0f ns; ratio %.2f\n",
            COUNT, frame->second.ns, COUNT, plain->second.ns, frame->second.ns / plain->second.ns);
        std::printf("  frame: %s\n  plain loop: %s\n", Shown(frame->second).c_str(),
                    Shown(plain->second).c_str());
        std::printf("heap allocations per frame (steady state): %.2f\n", reporter.allocs["BM_PlayerFrame"]);
        auto direct = reporter.ns.find("BM_DirectCallsOnSceneComponents");
        if (direct != reporter.ns.end())
            std::printf("the same calls made directly on the scene's components: %.0f ns\n",
                        direct->second.ns);
        auto mixed = reporter.ns.find("BM_PlayerFrameMixedTypes");
        if (mixed != reporter.ns.end())
            std::printf("the frame with four types taking turns: %.0f ns (ratio %.2f)\n", mixed->second.ns,
                        mixed->second.ns / plain->second.ns);
        auto inlined = reporter.ns.find("BM_InlinedLoop");
        if (inlined != reporter.ns.end() && inlined->second.ns > 0)
            std::printf("the bodies inlined, no call: %.0f ns (frame / inlined: %.2f)\n", inlined->second.ns,
                        frame->second.ns / inlined->second.ns);
    }
    auto empty = reporter.ns.find("BM_EmptyPlayerFrame");
    if (empty != reporter.ns.end()) std::printf("empty frame: %s\n", Shown(empty->second).c_str());
    benchmark::Shutdown();
    return 0;
}
