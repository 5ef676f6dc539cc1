#pragma once

#include <optional>
#include <string>
#include <vector>

// tankclient --exec FILE [ARGS]: the start-up's managers and the script VM, then FILE in place of the
// updater module with `arg` holding ARGS; the frame loop runs after it.
namespace Game {
class LuaManager;
}

// What the start-up builds before the updater (the root with Main, the managers, the script VM), with the
// VM started; require reads the source folder when `sourceMode`.
Game::LuaManager* StartManagers(bool sourceMode);

struct ExecRun {
    std::string file;
    std::vector<std::string> args;
    bool sourceMode = false; // --lua-source given: require reads that folder
};

// Runs FILE inside a configured application with a current player. Returns the exit code when the run
// ends before the frame loop (FILE failed, or quit at once); nothing when the frame loop should run.
std::optional<int> StartExec(const ExecRun& run);
