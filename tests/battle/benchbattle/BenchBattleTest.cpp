// tankclient --bench-battle: the one-line result of a short run, and the vehicle counts it refuses.
#include "support/ClientRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Blank lines at the end are skipped; text without a filled line gives an empty string.
std::string LastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    return last;
}

TEST(BenchBattle, ShortRunEndsWithTheResultLine) {
    const ClientRun run =
        RunClient(TANKCLIENT_PROGRAM, {"--bench-battle", "10", "--bench-frames", "30"}, "benchbattle");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string line = LastLine(run.output);
    // The parentheses make each use a capture group, in order: 1 shots, 2 physics, 3 host, 4
    // scripts, 5 median, 6 p99, 7 allocations. The decimal point is required, so "nan" or a bare
    // integer fails the match.
    const std::string number = R"((\d+\.\d+))";
    const std::regex form("^bench-battle 10 vehicles, " + number + " shots: physics " + number +
                          " ms, host " + number + " ms, scripts " + number +
                          " ms per fixed step; frame median " + number + " ms, p99 " + number +
                          " ms; allocations " + number + " per step$");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_GT(std::stod(m[1]), 0.0) << "no shots in flight: " << line;
    EXPECT_LE(std::stod(m[1]), 10 * 10.0) << line; // a vehicle holds at most twice its share of five
    EXPECT_GT(std::stod(m[2]), 0.0) << "no physics time: " << line;
    EXPECT_GT(std::stod(m[4]), 0.0) << "no script time: " << line;
    // The small slack lets two nearly equal figures differ by their printed rounding.
    EXPECT_LE(std::stod(m[5]) + 1e-9, std::stod(m[6]) + 1e-3)
        << "the 99th percentile is below the median: " << line;
    // The queries are counted inside the host's share, never beyond it.
    const std::regex queries(std::string("physics queries (\\d+) per step, ") + number +
                             " ms per step inside the physics engine; host less queries " + number + " ms");
    std::smatch q;
    // A search through the whole output, since this line is not the last one. Its count is a whole
    // number, unlike the figures above.
    ASSERT_TRUE(std::regex_search(run.output, q, queries)) << run.output;
    EXPECT_GT(std::stod(q[1]), 0.0) << "the vehicles' wheels and searches ask for rays every step";
    // Three figures rounded separately need not add up exactly: at three decimals each may be off
    // by 0.0005, together 0.0015, which stays within 0.002.
    EXPECT_NEAR(std::stod(q[2]) + std::stod(q[3]), std::stod(m[3]), 2e-3) << q[0];
    // Exactly one result line.
    EXPECT_EQ(run.output.find("bench-battle 10 vehicles"), run.output.rfind("bench-battle 10 vehicles"));
}

TEST(BenchBattle, RefusesBadVehicleCounts) {
    // Besides zero, negative and non-numeric counts, these cover one past an accepted range (201),
    // one too big for 32 bits, and "10.5", which a parser stopping at the first bad character
    // would take as 10. The last three rows have a valid count or none, and fail on the frames or
    // on the combination of options.
    const std::vector<std::vector<std::string>> cases = {
        {"--bench-battle", "0"},
        {"--bench-battle", "-5"},
        {"--bench-battle", "ten"},
        {"--bench-battle", "201"},
        {"--bench-battle", "99999999999"},
        {"--bench-battle", "10.5"},
        {"--bench-battle", ""},
        {"--bench-frames", "10"}, // frames without the bench
        {"--bench-battle", "10", "--bench-frames", "0"},
        {"--bench-battle", "10", "--realtime"},
    };
    for (const std::vector<std::string>& args : cases) {
        // Quotes around each argument keep the empty one visible in a failure message.
        std::string shown;
        for (const std::string& a : args)
            shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const ClientRun run = RunClient(TANKCLIENT_PROGRAM, args, "benchbattle");
        EXPECT_NE(run.exitCode, 0) << run.output;
        // A non-zero exit alone could come from a crash; the output must also name a bench option.
        EXPECT_NE(run.output.find("--bench-"), std::string::npos) << run.output;
        // Catches a run that reported failure yet still went through with ten vehicles, as "10.5"
        // read as 10 would.
        EXPECT_EQ(run.output.find("bench-battle 10 vehicles"), std::string::npos) << run.output;
    }
}

} // namespace
