#pragma once

// Runs the client program on the packed sample content, for the spawn and end-to-end tests.
#include "support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace SpawnClient {

struct Run {
    int exitCode = -1;
    std::string output; // stdout and stderr, the log's time stamps taken out
};

// `tankclient ARGS` to its end. Every caller passes --seconds, so the client bounds the wait itself.
inline Run Client(std::vector<std::string> args) {
    namespace fs = std::filesystem;
    const fs::path dir = UniqueTempDir("spawnclient");
    fs::create_directories(dir);
    const fs::path log = dir / "output.txt";
    args.insert(args.begin(), TANKCLIENT_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    Run run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    static const std::regex stamp(R"(\[\d\d:\d\d:\d\d\.\d+\] )");
    run.output = std::regex_replace(text.str(), stamp, "");
    fs::remove_all(dir);
    return run;
}

// The lines of `output` that begin with `prefix`, without it.
inline std::vector<std::string> LinesAfter(const std::string& output, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(prefix);
        if (at != std::string::npos) out.push_back(line.substr(at + prefix.size()));
    }
    return out;
}

} // namespace SpawnClient
