#pragma once

#include <string>
#include <vector>

// tankclient --exec FILE [ARGS]: the start-up's managers and the script VM, then FILE in place of the
// updater module with `arg` holding ARGS, under the frame loop. Returns the exit code.
struct ExecRun {
    std::string file;
    std::vector<std::string> args;
    int frames = -1;
    double seconds = -1;
};

// Runs inside a configured application with a current player.
int RunExec(const ExecRun& run);
