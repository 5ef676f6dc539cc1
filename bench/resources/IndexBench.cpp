// Loading a 20,000-entry asset index (decode and parse) against decoding the same container alone.
#include "resources/BundleWriter.h"
#include "resources/GameUtilFiles.h"
#include "resources/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int ENTRIES = 20000;

const std::string& Container() {
    static const std::string container = [] {
        std::map<std::string, Game::AssetFileInfo> infos;
        for (int i = 0; i < ENTRIES; ++i) {
            Game::AssetFileInfo info;
            info.h = "bundles/" + std::to_string(i * 7919 % 100003) + ".ab";
            info.s = 1000 + i * 13;
            info.b = i % 3;
            info.v = Game::GameUtilFiles::md5(std::to_string(i));
            infos["patterns/" + std::to_string(i)] = info;
        }
        return Game::GameUtilFiles::CompressLZMABytes(Game::BundleWriter::IndexJson(infos));
    }();
    return container;
}

void BM_DecodeIndexContainer(benchmark::State& state) {
    const std::string& container = Container();
    for (auto _ : state) {
        std::string text = Game::GameUtilFiles::DecompressLZMABytesToString(container);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(container.size());
}
BENCHMARK(BM_DecodeIndexContainer)->Unit(benchmark::kMillisecond);

void BM_LoadIndex(benchmark::State& state) {
    const std::string& container = Container();
    for (auto _ : state) {
        auto infos =
            Game::ResourceManager::ParseIndex(Game::GameUtilFiles::DecompressLZMABytesToString(container));
        if (infos.size() != ENTRIES) state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(infos.size());
    }
}
BENCHMARK(BM_LoadIndex)->Unit(benchmark::kMillisecond);

// Prints to the console as usual and also keeps one time per benchmark function, so that main can
// compare them once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as median and deviation.
            // Only the mean may replace the stored time.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            // The time is in the unit the benchmark was registered with, milliseconds for both
            // here, which the printed text relies on.
            ns[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto load = reporter.ns.find("BM_LoadIndex");
    auto decode = reporter.ns.find("BM_DecodeIndexContainer");
    // A command-line filter can leave either benchmark out; then there is no ratio to print.
    if (load != reporter.ns.end() && decode != reporter.ns.end() && decode->second > 0)
        std::printf("\n%d-entry index: load (decode + parse) %.2f ms; decode alone %.2f ms; ratio %.2f "
                    "(target <= 1.5)\n",
                    ENTRIES, load->second, decode->second, load->second / decode->second);
    benchmark::Shutdown();
    return 0;
}
