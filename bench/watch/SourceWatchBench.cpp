// The per-frame cost of watching N source files with nothing changed: one Poll against N bare stat calls
// (the baseline), for files last written long ago (stat only) and files just written (their content is
// hashed too, for kCoarseSeconds). "allocs_per_poll" counts the global operator new.
#include "engine/assets/FileWatcher.h"

#include "HeapAllocations.h"
#include "Repeated.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// N files of 4 KB (a module of about a hundred lines) in a scratch folder of this process.
struct Files {
    fs::path dir;
    std::vector<std::string> paths;
    Files(int count, bool old) {
        dir = fs::temp_directory_path() / ("bench-watch-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string text(4096, 'x');
        for (int i = 0; i < count; ++i) {
            const fs::path p = dir / ("m" + std::to_string(i) + ".lua");
            std::ofstream(p, std::ios::binary) << text;
            if (old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
            paths.push_back(p.string());
        }
    }
    ~Files() { fs::remove_all(dir); }
};

void Poll(benchmark::State& state, bool old) {
    Files files(static_cast<int>(state.range(0)), old);
    Engine::FileWatcher watcher;
    for (const std::string& p : files.paths)
        watcher.Watch(p);
    watcher.Poll();
    const long long before = HeapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(watcher.Poll().size());
    state.counters["allocs_per_poll"] =
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations());
}

void BM_PollSettled(benchmark::State& state) {
    Poll(state, true);
}
void BM_PollJustWritten(benchmark::State& state) {
    Poll(state, false);
}

void BM_StatBaseline(benchmark::State& state) {
    Files files(static_cast<int>(state.range(0)), true);
    for (auto _ : state)
        for (const std::string& p : files.paths) {
            struct stat st {};
            benchmark::DoNotOptimize(::stat(p.c_str(), &st));
        }
}

} // namespace

BENCHMARK(BM_StatBaseline)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_PollSettled)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_PollJustWritten)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK_MAIN();
