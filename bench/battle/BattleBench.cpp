// The battle at scale: `tankclient --bench-battle N` for N = 10, 40 and 100 computer-driven vehicles, each
// keeping about five shells in flight. Each run prints one line of per-fixed-step costs; the counters are
// its figures, five runs each. The 10-vehicle run is the baseline: after the runs the bench prints each N's
// line (of the run with the median host plus script time) and how each figure per vehicle grows from 10 to
// 100 vehicles, with the goals at 100 vehicles next to them.
#include "Repeated.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// Measures by running tankclient as a child process and reading the figures out of its printed
// text with regular expressions. Each successful run becomes one record in g_runs under its
// vehicle count, and the same values go out as benchmark counters. Once the library has finished
// all runs, the summary reads g_runs to take medians, compare 10 with 100 vehicles and judge the
// goals. The time the library itself measures covers the whole child process and plays no part in
// those figures.
struct Figures {
    std::string line;
    // A figure stays 0 when its line is absent from the output; that can happen to worst and the
    // two query figures, which Parse treats as optional.
    double shots = 0, physics = 0, host = 0, scripts = 0, median = 0, p99 = 0, allocations = 0, worst = 0;
    double queries = 0,
           queryMs = 0; // the host's ray and sweep queries: per step, and their time in the engine
};

// Keyed by vehicle count, so iteration goes upwards: 10, 40, 100. Reading a missing key with []
// adds an empty list, which the readers have to tolerate.
std::map<int, std::vector<Figures>> g_runs;

// An exitCode of -1 means the pipe could not be opened, and 128 that the command did not end with
// a normal exit.
struct Run {
    int exitCode = -1;
    std::string output;
};

// tankclient --bench-battle N, its stdout and stderr in one text.
Run RunBench(int vehicles) {
    Run run;
    const std::string command = fmt::format("'{}' --bench-battle {} 2>&1", TANKCLIENT_PROGRAM, vehicles);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    // Reads to the end of the output before pclose waits for the child, which could otherwise
    // block on a full pipe. A short last block is appended by its real length.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

// Fails only when the main line is missing. The number pattern has one capturing group, its
// fraction being non-capturing, so the groups of a line count its numbers in order: "500 shots:
// physics 1.25 ms" gives m[1] = 500 and m[2] = 1.25.
bool Parse(const std::string& output, int vehicles, Figures& f) {
    const std::string n = R"((\d+(?:\.\d+)?))";
    const std::regex line("bench-battle " + std::to_string(vehicles) + " vehicles, " + n +
                          " shots: physics " + n + " ms, host " + n + " ms, scripts " + n +
                          " ms per fixed step; frame median " + n + " ms, p99 " + n + " ms; allocations " +
                          n + " per step");
    const std::regex worst("bench-battle worst frame " + n + " ms");
    std::smatch m;
    if (!std::regex_search(output, m, line)) return false;
    f.line = m[0];
    // The order must follow the groups in the main pattern, as the loop pairs them by position.
    double* into[] = {&f.shots, &f.physics, &f.host, &f.scripts, &f.median, &f.p99, &f.allocations};
    for (int i = 0; i < 7; ++i)
        *into[i] = std::stod(m[i + 1]);
    // The search overwrites m, so everything from the main line has to be copied out before this.
    if (std::regex_search(output, m, worst)) f.worst = std::stod(m[1]);
    const std::regex queries("bench-battle physics queries " + n + " per step, " + n + " ms");
    if (std::regex_search(output, m, queries)) {
        f.queries = std::stod(m[1]);
        f.queryMs = std::stod(m[2]);
    }
    return true;
}

void BM_BenchBattle(benchmark::State& state) {
    const int vehicles = static_cast<int>(state.range(0));
    Figures f;
    for (auto _ : state) {
        const Run run = RunBench(vehicles);
        // A failed run returns before anything is stored, so medians cover successful runs only.
        // "exited 0" in the message means that the program ended normally but its main line was
        // not found.
        if (run.exitCode != 0 || !Parse(run.output, vehicles, f)) {
            state.SkipWithError(
                fmt::format("tankclient --bench-battle {} exited {}", vehicles, run.exitCode).c_str());
            return;
        }
    }
    g_runs[vehicles].push_back(f);
    state.counters["shots"] = f.shots;
    state.counters["physics_ms"] = f.physics;
    state.counters["host_ms"] = f.host;
    state.counters["scripts_ms"] = f.scripts;
    state.counters["host_scripts_ms"] = f.host + f.scripts;
    state.counters["queries_per_step"] = f.queries;
    state.counters["query_ms"] = f.queryMs;
    state.counters["frame_median_ms"] = f.median;
    state.counters["frame_p99_ms"] = f.p99;
    state.counters["worst_over_median"] = f.median > 0 ? f.worst / f.median : 0;
    state.counters["allocs_per_step"] = f.allocations;
}
// One iteration means one child process per repetition and one record in g_runs. With a free
// iteration count the library would call the function again to find a suitable number, and those
// trial calls would be recorded too.
BENCHMARK(BM_BenchBattle)
    ->Arg(10)
    ->Arg(40)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply([](auto* b) { Repeated(b); });

// Sorts its own copy. For an even count it takes the upper of the two middle values: 1, 2, 3, 4
// gives 3, while five values give the third. No values give 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median, least and greatest of one figure over the runs of `n` vehicles.
std::string Spread(int n, double Figures::*figure) {
    std::vector<double> v;
    for (const Figures& f : g_runs[n])
        v.push_back(f.*figure);
    // The least and greatest are read through iterators, which an empty list does not have.
    if (v.empty()) return "no runs";
    return fmt::format("{:.3f} (min {:.3f}, max {:.3f})", Median(v), *std::min_element(v.begin(), v.end()),
                       *std::max_element(v.begin(), v.end()));
}

double MedianOf(int n, double Figures::*figure) {
    std::vector<double> v;
    for (const Figures& f : g_runs[n])
        v.push_back(f.*figure);
    return Median(v);
}

// Prints one line per vehicle count that has runs, then the growth table and goals, which need
// runs at both 10 and 100 vehicles; a benchmark filter can leave either out.
void Summary() {
    std::printf("\n");
    for (auto& [n, runs] : g_runs) {
        if (runs.empty()) continue;
        // Sorts a copy by host plus script time and prints the middle run's line whole, so its
        // figures belong to one run. The table below instead takes the median of each figure
        // separately.
        std::vector<Figures> sorted = runs;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Figures& a, const Figures& b) { return a.host + a.scripts < b.host + b.scripts; });
        std::printf("%s\n", sorted[sorted.size() / 2].line.c_str());
    }
    if (g_runs[10].empty() || g_runs[100].empty()) return;
    struct Row {
        const char* name;
        double Figures::*figure;
    };
    const Row rows[] = {{"shots", &Figures::shots},
                        {"physics ms", &Figures::physics},
                        {"host ms", &Figures::host},
                        {"scripts ms", &Figures::scripts},
                        {"queries", &Figures::queries},
                        {"query ms", &Figures::queryMs},
                        {"frame median ms", &Figures::median},
                        {"frame p99 ms", &Figures::p99},
                        {"allocations", &Figures::allocations}};
    std::printf("\ngrowth from 10 to 100 vehicles (per vehicle: 1.0 is linear), medians of %zu runs:\n",
                g_runs[100].size());
    for (const Row& r : rows) {
        const double at10 = MedianOf(10, r.figure), at100 = MedianOf(100, r.figure);
        // Divides each median by its vehicle count before comparing: 0.2 ms at 10 and 3 ms at 100
        // are 0.02 and 0.03 per vehicle, shown as x1.50. A zero at 10 vehicles shows x0.00 instead
        // of dividing by it.
        std::printf("  %-16s 10: %-34s 100: %-34s per vehicle x%.2f\n", r.name, Spread(10, r.figure).c_str(),
                    Spread(100, r.figure).c_str(), at10 > 0 ? (at100 / 100) / (at10 / 10) : 0.0);
    }
    // The sum of two medians, which may differ from the host plus script time of the median run
    // printed above.
    const double hostScripts = MedianOf(100, &Figures::host) + MedianOf(100, &Figures::scripts);
    const double allocations = MedianOf(100, &Figures::allocations);
    // The small lower bound keeps a median of 0 from causing a division by zero.
    const double worstRatio =
        MedianOf(100, &Figures::worst) / std::max(1e-9, MedianOf(100, &Figures::median));
    std::printf("goals at 100 vehicles, %.0f shots:\n", MedianOf(100, &Figures::shots));
    std::printf("  host + scripts %.3f ms per fixed step (goal <= 2 ms): %s\n", hostScripts,
                hostScripts <= 2 ? "met" : "missed");
    const double queryMs = MedianOf(100, &Figures::queryMs);
    std::printf("    of which %.3f ms is the physics engine answering %.0f ray and sweep queries; the rest "
                "%.3f ms\n",
                queryMs, MedianOf(100, &Figures::queries), hostScripts - queryMs);
    std::printf("  allocations %.1f per fixed step on the C++ heap (goal 0): %s\n", allocations,
                allocations == 0 ? "met" : "missed");
    std::printf("  worst frame %.2f x the median (goal <= 4x): %s\n", worstRatio,
                worstRatio <= 4 ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to follow the runs, which fill g_runs. Missed goals are only printed and leave the exit
    // code at 0.
    Summary();
    return 0;
}
