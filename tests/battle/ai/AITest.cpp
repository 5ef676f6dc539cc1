// The computer driver (battle.AI) on the proving ground: the cases live in checks/AIChecks.lua, which the
// client runs; each is reported here by name, and a second run must end every case in the same place.
#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kCases = 12;

struct Checks {
    ClientRun run;
    std::vector<std::string> passed, failed, traces;
};

// Runs the checks with a download folder of their own; --seconds bounds the run.
Checks RunChecks() {
    const std::filesystem::path persistent = UniqueTempDir("battleai-data");
    Checks c;
    c.run = RunClient(TANKCLIENT_PROGRAM,
                      {"--seconds", "120", "--persistent", persistent.string(), "--exec",
                       std::string(TANK_AI_CHECKS_DIR) + "/AIChecks.lua"},
                      "battleai");
    std::filesystem::remove_all(persistent);
    static const std::regex line(R"(\[info\] (ok|FAIL|trace) (.*))");
    std::istringstream in(c.run.output);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        (m[1] == "ok" ? c.passed : m[1] == "FAIL" ? c.failed : c.traces).push_back(m[2]);
    }
    return c;
}

TEST(AITest, DriversCloseInGoRoundWallsHoldAndFireRetargetAndRest) {
    const Checks c = RunChecks();
    for (const std::string& f : c.failed)
        ADD_FAILURE() << f;
    EXPECT_EQ(c.passed.size(), kCases) << c.run.output;
    EXPECT_NE(c.run.output.find("checks done"), std::string::npos) << c.run.output;
    EXPECT_EQ(c.run.exitCode, 0) << c.run.output;
}

TEST(AITest, TheSameCasesEndInTheSamePlacesOnEveryRun) {
    const Checks first = RunChecks();
    const Checks second = RunChecks();
    ASSERT_EQ(first.traces.size(), kCases) << first.run.output;
    EXPECT_EQ(first.traces, second.traces);
}

} // namespace
