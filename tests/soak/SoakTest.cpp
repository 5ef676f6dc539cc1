// The long runs in short: a game minute of the battle and a few hundred connection cycles, each ending
// steady; and the growth check that decides them.
#include "ProcessFigures.h"
#include "support/ClientRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of the table that follows the header line starting with `header`.
std::vector<std::string> TableRows(const std::string& output, const std::string& header) {
    // A line matches only when it begins with the text, since rfind with position 0 cannot match
    // further in. The header line is not itself a row, and with no header the result is empty, so
    // callers assert the count before they index.
    std::istringstream in(output);
    std::string line;
    std::vector<std::string> rows;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind(header, 0) == 0) {
            inTable = true;
        } else if (inTable) {
            // A line such as "tanksoak_battle: steady" ends the table instead of being counted as
            // a row.
            if (line.rfind("tanksoak_", 0) == 0) break;
            rows.push_back(line);
        }
    }
    return rows;
}

TEST(SoakBattle, AGameMinuteOfFortyVehiclesTurnsOverWithASteadyHeap) {
    const ClientRun run =
        RunClient(SOAK_BATTLE_PROGRAM, {"--minutes", "1", "--sample-seconds", "10"}, "soak-battle");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tanksoak_battle: steady"), std::string::npos) << run.output;
    const std::vector<std::string> rows = TableRows(run.output, "game s");
    // A row every 10 s over 60 s makes 6, with none at 0 s. The assert also keeps rows.back() from
    // being called on an empty vector.
    ASSERT_EQ(rows.size(), 6u) << run.output;
    // The last row: 60 s, vehicles destroyed and respawned (the columns after the shots).
    std::istringstream last(rows.back());
    double seconds = 0, lua = 0, cpp = 0, heap = 0;
    long rss = 0, threads = 0, fds = 0, fired = 0, hits = 0, destroyed = 0, respawned = 0, alive = 0;
    // The reads follow the columns from left to right, so a column added or moved in the program's
    // table has to be matched here.
    last >> seconds >> lua >> cpp >> heap >> rss >> threads >> fds >> fired >> hits >> destroyed >>
        respawned >> alive;
    // A missing or non-numeric column sets the fail state; reaching the end of the row after the
    // last number does not.
    ASSERT_TRUE(last) << rows.back();
    EXPECT_EQ(seconds, 60);
    EXPECT_GT(lua, 0);
    EXPECT_GT(cpp, 0);
    EXPECT_GT(fired, 0);
    EXPECT_GT(destroyed, 0);
    EXPECT_GT(respawned, 0);
    EXPECT_GE(alive, 20);
}

TEST(SoakNet, HundredsOfCyclesAgainstGoodAndBadServersLeaveNoGrowthAndAUsableClient) {
    const ClientRun run =
        RunClient(SOAK_NET_PROGRAM, {"--cycles", "300", "--bad-cycles", "300", "--samples", "3"}, "soak-net");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tanksoak_net: steady"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("seed 1 (misbehaving server), seed 2 (the cycles)"), std::string::npos)
        << run.output;
    const std::vector<std::string> rows = TableRows(run.output, "at ");
    ASSERT_EQ(rows.size(), 5u) << run.output; // start, two during, end, all closed
    EXPECT_EQ(rows.front().rfind("start", 0), 0u) << rows.front();
    EXPECT_EQ(rows[3].rfind("end", 0), 0u) << rows[3];
    // Every act of the misbehaving server was played at least once.
    const std::regex act(R"(misbehaving server: (\d+) x )");
    // With no matches the loop would check nothing, so the matches are counted and compared with
    // 12 afterwards.
    int acts = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), act);
         it != std::sregex_iterator(); ++it, ++acts)
        EXPECT_GT(std::stol((*it)[1]), 0) << it->str();
    EXPECT_EQ(acts, 12) << run.output;
}

TEST(SoakGrowth, FailsOnlyPastTheToleranceOverTheFirstSamples) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double percent, slack;
        bool fails;
    };
    // With 5 percent and no slack, a base of 100 allows 105, so 105 passes and 106 fails. With a
    // base of 10, the slack of 10 moves the limit to about 20, between the 19 that passes and the
    // 21 that fails. In the warm-up row the base is 150, not the first sample's 100, so 155 stays
    // under 157.5.
    const std::vector<Case> cases = {
        {"flat", {100, 100, 100, 100, 100, 100}, 5, 0, false},
        {"within the percentage", {100, 104, 103, 105, 104, 104}, 5, 0, false},
        {"a late sample past it", {100, 100, 100, 100, 100, 106}, 5, 0, true},
        {"steady growth", {100, 101, 102, 103, 104, 105, 106, 107, 108}, 5, 0, true},
        {"the slack covers small heaps", {10, 10, 15, 18, 19}, 5, 10, false},
        {"past the slack", {10, 10, 15, 18, 21}, 5, 10, true},
        {"the warm-up's peak is the base", {100, 150, 140, 150, 155, 150}, 5, 0, false},
        {"shrinking", {100, 90, 80, 70}, 0, 0, false},
        {"one sample", {100}, 0, 0, false},
        {"two samples, the second past", {100, 120}, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> at;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            at.push_back("sample " + std::to_string(i));
        const std::string failures = Soak::GrowthFailures("the heap", c.values, at, c.percent, c.slack);
        // An empty text means no growth past the limit; a failure has to name the figure by the
        // label passed in.
        EXPECT_EQ(!failures.empty(), c.fails) << failures;
        if (c.fails) {
            EXPECT_NE(failures.find("the heap grew to"), std::string::npos) << failures;
        }
    }
}

} // namespace
