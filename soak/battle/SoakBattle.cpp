// tanksoak_battle: the sample battle headless for a long stretch of game time, its heap sampled as it goes.
// N computer-driven vehicles fight with the round's weapons and damage; the destroyed ones respawn. Every
// sample period (a game minute by default) it collects the Lua heap fully and reads the C++ heap, prints the
// samples as a table and fails when a later sample has grown past the tolerance over the first ones.
#include "Exec.h"
#include "ProcessFigures.h"

#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/assets/FileBytes.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/lua/LuaVM.h"
#include "script/LuaManager.h"
#include "support/CountingNew.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <lua.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TANK_SAMPLE_DATA
// A relative path, so this default is found only from a working directory that holds it; a build
// can define another.
#define TANK_SAMPLE_DATA "content/sample"
#endif
#ifndef SOAK_BATTLE_SCRIPT
#define SOAK_BATTLE_SCRIPT "soak/battle/SoakBattle.lua"
#endif

namespace {

// The values here are the defaults that --help prints, since main captures them. Run relies on
// main's range checks: it divides by sampleSeconds, which must stay above zero.
struct Options {
    int vehicles = 40;
    double minutes = 10;
    double sampleSeconds = 60;
    double tolerancePercent = 5;
    double cppSlackKib = 512; // growth below this never fails, whatever the percentage
    // With the default 5 percent this slack decides while the Lua base is under 2560 KiB, and the
    // percentage above that; for the C++ figures the change comes at 10240 KiB.
    double luaSlackKib = 128;
    int seed = 1;
    std::string data = TANK_SAMPLE_DATA;
    std::string script = SOAK_BATTLE_SCRIPT;
};

// The state at the end of one sample period. The two times come from Run, the Lua size and the
// counters from the battle script, and the process figures are read last.
struct Sample {
    double gameSeconds = 0;
    double luaKib = 0;
    long long fired = 0, hits = 0, destroyed = 0, respawned = 0, alive = 0, inFlight = 0;
    Soak::ProcessFigures process;
    double wallSeconds = 0;
};

// Runs a chunk that returns one value and gives that value as text. The string belongs to Lua, so
// it is copied before the pop; the pop keeps the stack level over the thousands of calls a run
// makes. A result that is neither string nor number, such as nil, gives an empty string.
std::string Eval(Game::LuaManager& lua, const std::string& chunk) {
    lua_State* L = lua.LuaVM->state();
    lua.LuaVM->Run(chunk, "=soak-battle", 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return result;
}

Sample TakeSample(Game::LuaManager& lua, double gameSeconds, double wallSeconds) {
    Sample s;
    s.gameSeconds = gameSeconds;
    s.wallSeconds = wallSeconds;
    // The script answers with seven numbers parted by blanks, in exactly the order read below; a
    // change of order there must be made here too.
    std::istringstream in(Eval(lua, "return SoakBattle.Sample()"));
    in >> s.luaKib >> s.fired >> s.hits >> s.destroyed >> s.respawned >> s.alive >> s.inFlight;
    // One number missing or unreadable fails the stream, so an empty or short answer stops the run
    // instead of entering the table as zeros.
    if (!in) throw std::runtime_error("SoakBattle.Sample() gave no sample");
    s.process = Soak::ReadSelf(); // after the Lua collection: what its finalizers freed is gone too
    return s;
}

// Bytes as KiB with one decimal: 1536 gives "1.5".
std::string Kib(std::int64_t bytes) {
    return fmt::format("{:.1f}", static_cast<double>(bytes) / 1024.0);
}

constexpr int kFps = 60;
// Bounds the loading by frames, 50 s of game time at 60 frames a second, so that a battle that
// never gets ready ends the run.
constexpr int kMaxLoadFrames = 3000;

// Loads the battle, samples it, then judges the samples. Returns 0 when steady, 1 when a heap grew
// or the battle did not turn over or keep enough vehicles, and 2 when there was no full run to
// judge.
int Run(const Options& o) {
    namespace fs = std::filesystem;
    // The process id keeps the persistent data of runs going on at the same time apart.
    const fs::path scratch = fs::temp_directory_path() / fmt::format("soak-battle-{}", ::getpid());
    fs::create_directories(scratch);
    Engine::Debug::SetMinimumLevel(Engine::Debug::ParseLevel("warning"));
    Engine::ApplicationConfig config;
    config.dataPath = o.data;
    config.persistentDataPath = scratch.string();
    Engine::Application::Configure(config);
    Engine::Screen::SetResolution(1280, 720);

    std::string why;
    const std::optional<std::string> script = Engine::FileBytes::TryRead(o.script, why);
    if (!script) {
        std::cerr << "tanksoak_battle: cannot read the script '" << o.script << "': " << why << "\n";
        return 2;
    }

    int code = 0;
    {
        // The player lives in this inner block so that it is destroyed before the scratch folder
        // is removed below.
        Engine::PlayerOptions options;
        options.deterministic = true;
        // Each frame stands for a fixed 1/60 s whatever it takes in real time, which is why game
        // time can be counted in frames below.
        options.frameDelta = 1.0f / kFps;
        options.fixedDelta = 0.02f;
        Engine::Player player(options);
        Game::LuaManager* lua = StartManagers(false);
        lua->LuaVM->Run(*script, "@" + o.script);
        lua->LuaVM->Run(fmt::format("SoakBattle.Start({}, {})", o.vehicles, o.seed), "=soak-battle");
        std::string status = "loading";
        // The status starts as "loading", so at least one frame runs before the script is asked.
        // Any word but "loading" ends the wait, and any but "ready" is printed as the reason;
        // after a timeout or a quit that reason is "loading" itself.
        for (int frame = 0; status == "loading" && frame < kMaxLoadFrames && !player.quitRequested();
             ++frame) {
            player.RunFrame();
            status = Eval(*lua, "return SoakBattle.Status()");
        }
        if (status != "ready") {
            std::cerr << "tanksoak_battle: the battle could not start: " << status << "\n";
            return 2;
        }

        // Taken after loading, so wall time and game time both count from the start of the battle.
        const auto started = std::chrono::steady_clock::now();
        const auto wall = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        };
        // Adding 0.5 before the cast rounds to the nearest frame: 60 s gives 3600 frames.
        const int framesPerSample = std::max(1, static_cast<int>(o.sampleSeconds * kFps + 0.5));
        // Whole samples only, at least one: 2.5 minutes at 60 s make 3 samples. The line printed
        // below therefore works out the minutes from the samples, not from the option.
        const int samples = std::max(1, static_cast<int>(o.minutes * 60 / o.sampleSeconds + 0.5));
        std::cout << fmt::format("tanksoak_battle: {} vehicles, seed {}, {} samples of {:g} s of game time "
                                 "({:g} minutes)\n",
                                 o.vehicles, o.seed, samples, o.sampleSeconds, samples * o.sampleSeconds / 60)
                  << std::flush;
        std::vector<Sample> taken;
        for (int i = 1; i <= samples && !player.quitRequested(); ++i) {
            player.RunFrames(framesPerSample);
            // Game time comes from the frames really run: a period of 1.01 s is rounded to 61
            // frames and counts as 1.017 s.
            taken.push_back(TakeSample(*lua, i * framesPerSample / static_cast<double>(kFps), wall()));
            const Sample& s = taken.back();
            // Flushed for each sample, so that progress shows during a long run even when the
            // output goes to a file.
            std::cout << fmt::format(
                             "tanksoak_battle: {:.0f} s: Lua {:.1f} KiB, C++ new {} KiB, heap {} KiB, "
                             "destroyed {}, respawned {}, {:.0f} s wall\n",
                             s.gameSeconds, s.luaKib, Kib(s.process.newBytes), Kib(s.process.heapBytes),
                             s.destroyed, s.respawned, s.wallSeconds)
                      << std::flush;
        }
        player.Run({0, -1}); // delivers OnApplicationQuit once
        // Only a quit request ends the loop early. The samples taken so far are then not judged,
        // since a shorter run could hide growth.
        if (static_cast<int>(taken.size()) != samples) {
            std::cerr << "tanksoak_battle: the run quit after " << taken.size() << " of " << samples
                      << " samples\n";
            return 2;
        }

        Soak::Table table({"game s", "Lua KiB", "C++ new KiB", "heap KiB", "RSS KiB", "threads", "fds",
                           "fired", "hits", "destroyed", "respawned", "alive", "in flight", "wall s"});
        std::vector<double> luaKib, cpp, heap;
        for (const Sample& s : taken) {
            table.Add({fmt::format("{:.0f}", s.gameSeconds), fmt::format("{:.1f}", s.luaKib),
                       Kib(s.process.newBytes), Kib(s.process.heapBytes),
                       std::to_string(s.process.residentKb), std::to_string(s.process.threads),
                       std::to_string(s.process.descriptors), std::to_string(s.fired), std::to_string(s.hits),
                       std::to_string(s.destroyed), std::to_string(s.respawned), std::to_string(s.alive),
                       std::to_string(s.inFlight), fmt::format("{:.1f}", s.wallSeconds)});
            luaKib.push_back(s.luaKib);
            cpp.push_back(static_cast<double>(s.process.newBytes) / 1024.0);
            heap.push_back(static_cast<double>(s.process.heapBytes) / 1024.0);
        }
        std::cout << table.Text();
        // One label per sample, in the same order as the three series, because GrowthFailures
        // pairs them by index.
        std::vector<std::string> at;
        for (const Sample& s : taken)
            at.push_back(fmt::format("{:.0f} s", s.gameSeconds));
        // Gathers every failure before the verdict, so one run reports all of them. With a single
        // sample GrowthFailures has nothing to compare, and only the turnover and survivor checks
        // below count.
        std::string failures;
        for (const std::string& text :
             {Soak::GrowthFailures("the Lua heap (KiB)", luaKib, at, o.tolerancePercent, o.luaSlackKib),
              Soak::GrowthFailures("the C++ new heap (KiB)", cpp, at, o.tolerancePercent, o.cppSlackKib),
              Soak::GrowthFailures("the C allocator's heap (KiB)", heap, at, o.tolerancePercent,
                                   o.cppSlackKib)})
            if (!text.empty()) failures += "tanksoak_battle: " + text;
        // A soak in which nothing is destroyed and respawned turns nothing over: it proves nothing.
        if (taken.back().destroyed == 0 || taken.back().respawned == 0)
            failures +=
                "tanksoak_battle: no vehicle was destroyed and respawned: the battle did not turn over\n";
        // Whole-number division: of 40 vehicles 20 must be alive, and of 41 also 20. At least two
        // vehicles are required, so the bound is never zero.
        if (taken.back().alive < o.vehicles / 2)
            failures += fmt::format("tanksoak_battle: only {} of {} vehicles alive at the end\n",
                                    taken.back().alive, o.vehicles);
        // Sets the code instead of returning, so that the scratch folder is still removed.
        if (!failures.empty()) {
            std::cout << failures;
            code = 1;
        } else {
            std::cout << "tanksoak_battle: steady: no heap grew past its tolerance\n";
        }
    }
    // The overload with an error code does not throw on a file system error, so a folder that
    // cannot be removed leaves the verdict as it is.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"tanksoak_battle: the sample battle for a long stretch of game time, its heap sampled"};
    Options o;
    app.add_option("--vehicles", o.vehicles, "computer-driven vehicles, half a side each")
        ->check(CLI::Range(2, 200))
        ->capture_default_str();
    app.add_option("--minutes", o.minutes, "minutes of game time")
        ->check(CLI::Range(0.01, 1440.0))
        ->capture_default_str();
    // The lower bound keeps the division in Run away from zero; with the longest run it allows
    // 86400 samples.
    app.add_option("--sample-seconds", o.sampleSeconds, "game seconds between samples")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--tolerance", o.tolerancePercent, "growth in percent over the first samples that fails")
        ->check(CLI::Range(0.0, 1000.0))
        ->capture_default_str();
    app.add_option("--cpp-slack", o.cppSlackKib, "C++ growth in KiB that never fails")->capture_default_str();
    app.add_option("--lua-slack", o.luaSlackKib, "Lua growth in KiB that never fails")->capture_default_str();
    // The upper bound is the largest value of a 32-bit int.
    app.add_option("--seed", o.seed, "the round's seed")
        ->check(CLI::Range(0, 2147483647))
        ->capture_default_str();
    app.add_option("--data", o.data, "the sample content folder")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    // The check looks at a value given on the command line, not at the default; a default script
    // that is missing shows up when Run reads it.
    app.add_option("--script", o.script, "the battle script")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    // The macro returns from main by itself after --help or a bad argument, so Run sees only
    // values that passed the checks.
    CLI11_PARSE(app, argc, argv);
    try {
        return Run(o);
    } catch (const std::exception& e) {
        // A throw, such as TakeSample's when there is no sample, counts as a run that could not be
        // judged; 1 is kept for a judged run that failed.
        std::cerr << "tanksoak_battle: " << e.what() << "\n";
        return 2;
    }
}
