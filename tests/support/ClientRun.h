#pragma once

// Runs a client program to its end, stdout and stderr caught in one text.
#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

struct ClientRun {
    int exitCode = -1;
    std::string output;
};

// Starts `argv[0] ARGS` with stdout and stderr into the file `log`; its pid, or -1.
inline pid_t SpawnLogged(std::vector<std::string> args, const std::string& log) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// `program ARGS` with its output in a scratch file under `scratch`. The caller bounds the run (every
// test passes the client a time or frame limit), so the wait is not timed here.
inline ClientRun RunClient(const std::string& program, std::vector<std::string> args, const char* scratch) {
    namespace fs = std::filesystem;
    const fs::path dir = UniqueTempDir(scratch);
    fs::create_directories(dir);
    const fs::path log = dir / "output.txt";
    args.insert(args.begin(), program);
    ClientRun run;
    const pid_t pid = SpawnLogged(std::move(args), log.string());
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    fs::remove_all(dir);
    return run;
}
