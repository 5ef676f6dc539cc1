// Playing back a recording of one key event a frame: the cost of one frame's input sampling with N events
// still pending, against the baseline of sampling with nothing pending. Flat in N means the feed costs in
// proportion to what each frame takes, not to what waits.
#include "engine/input/Input.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void PlayBack(benchmark::State& state) {
    const int pending = static_cast<int>(state.range(0));
    std::string recording;
    recording.reserve(static_cast<std::size_t>(pending) * 16);
    for (int frame = 1; frame <= pending; ++frame)
        recording += std::to_string(frame) + (frame % 2 ? " key A down\n" : " key A up\n");
    Engine::Input::Reset();
    Engine::Input::feed().LoadText(recording, "bench");
    int frame = 0;
    for (auto _ : state) {
        if (++frame > pending) {
            state.PauseTiming();
            Engine::Input::Reset();
            Engine::Input::feed().LoadText(recording, "bench");
            frame = 1;
            state.ResumeTiming();
        }
        Engine::Input::Sample(frame, nullptr);
    }
    Engine::Input::Reset();
}

void Baseline(benchmark::State& state) {
    Engine::Input::Reset();
    int frame = 0;
    for (auto _ : state)
        Engine::Input::Sample(++frame, nullptr);
}

} // namespace

BENCHMARK(Baseline);
BENCHMARK(PlayBack)->Arg(1000)->Arg(160000)->Arg(1000000);
BENCHMARK_MAIN();
