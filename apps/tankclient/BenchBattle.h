#pragma once

#include <string>

namespace Engine {
class Player;
}

// tankclient --bench-battle N: N computer-driven vehicles of the sample battle keeping about five shells
// each in flight, run for a fixed number of deterministic frames after they are spawned and warmed up.
struct BenchBattleRun {
    int vehicles = 0;
    int frames = 300;       // measured frames
    int warmupFrames = 150; // after the spawn: the shot pools fill, the drivers find their targets
    bool sourceMode = false;
};

constexpr int kBenchBattleMaxVehicles = 200; // the script module's own limit

// Runs the bench on `player`; the exit code. On success `line` holds the one-line result, which the caller
// prints last, after the teardown's own log lines.
int RunBenchBattle(Engine::Player& player, const BenchBattleRun& run, std::string& line);
