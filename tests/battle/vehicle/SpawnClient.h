#pragma once

// Runs the client program on the packed sample content, for the spawn and end-to-end tests.
#include "support/ClientRun.h"

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace SpawnClient {

// The output has the log's time stamps taken out.
using Run = ClientRun;

// `tankclient ARGS` to its end. Every caller passes --seconds, so the client bounds the wait itself.
inline Run Client(std::vector<std::string> args) {
    Run run = RunClient(TANKCLIENT_PROGRAM, std::move(args), "spawnclient");
    static const std::regex stamp(R"(\[\d\d:\d\d:\d\d\.\d+\] )");
    run.output = std::regex_replace(run.output, stamp, "");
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
