// The per-frame cost of watching N source files with nothing changed: one Poll against N bare stat calls
// (the baseline), for files last written long ago (stat only) and files just written (their content is
// hashed too, for kCoarseSeconds); and the whole end-of-frame look of a VM that required N modules.
// "allocs_per_poll" counts the global operator new.
#include "engine/app/Application.h"
#include "engine/app/Settings.h"
#include "engine/assets/FileWatcher.h"
#include "engine/loop/Player.h"
#include "engine/scene/GameObject.h"
#include "script/LuaManager.h"
#include "script/SourceWatcher.h"
#include "shell/AppConst.h"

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
        const std::string text = "local t = {}\n" + std::string(4000, '-') + "\nreturn t\n";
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

// SourceWatcher::ReloadChanged on a VM that required N old source modules, none changed since.
void BM_ReloadChangedNothing(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Files files(count, true);
    Engine::Player player;
    Engine::Application::Configure({});
    Engine::Settings::Set("lua.sourceDir", files.dir.string());
    Engine::Settings::Set("lua.watch", "true");
    Game::AppConst::LuaBundleMode = false;
    auto* manager = Engine::GameObject::Create("GameManager")->AddComponent<Game::LuaManager>();
    manager->StartLuaVM();
    std::string script;
    for (int i = 0; i < count; ++i)
        script += "require('m" + std::to_string(i) + "')\n";
    manager->LuaVM->Run(script, "bench");
    Game::SourceWatcher::ReloadChanged(*manager);
    const long long before = HeapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(Game::SourceWatcher::ReloadChanged(*manager));
    state.counters["allocs_per_poll"] =
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations());
    Engine::Settings::Clear();
}

} // namespace

BENCHMARK(BM_ReloadChangedNothing)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_StatBaseline)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_PollSettled)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK(BM_PollJustWritten)->Arg(10)->Arg(100)->Apply([](auto* b) { Repeated(b); });
BENCHMARK_MAIN();
